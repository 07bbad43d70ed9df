#include "sources/journal_lines.h"

#include <cstring>

#include "receive/received_line_rule.h"

namespace tarvo::sources {

void BadLines::found(std::string_view input, std::uint64_t lineNumber, std::string_view why)
{
    ++total_;
    if (++inInput_ > reportedPerInput) return;
    report_(std::string(input) + ':' + std::to_string(lineNumber) +
            ": bad journal line: " + std::string(why));
}

void BadLines::inputEnded(std::string_view input)
{
    if (inInput_ > 0)
        report_(std::string(input) + ": " + std::to_string(inInput_) + " bad journal line" +
                (inInput_ == 1 ? "" : "s") + " skipped");
    inInput_ = 0;
}

void JournalLines::take(std::string_view bytes, const Take& take)
{
    while (!bytes.empty()) {
        const void* found = std::memchr(bytes.data(), '\n', bytes.size());
        const std::size_t length =
            found ? static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data()) : bytes.size();
        if (found && partial_.empty() && !overlong_) {
            // The common case: a whole line in the block, read where it is.
            line(bytes.substr(0, length), take);
        } else {
            const std::size_t room = maxLine - partial_.size();
            if (length > room) overlong_ = true;
            partial_.append(bytes.data(), length < room ? length : room);
            if (found) {
                line(partial_, take);
                partial_.clear();
                overlong_ = false;
            }
        }
        bytes.remove_prefix(found ? length + 1 : length);
    }
}

void JournalLines::finish(const Take& take)
{
    if (!partial_.empty() || overlong_) line(partial_, take);
    partial_.clear();
    overlong_ = false;
}

void JournalLines::restart()
{
    partial_.clear();
    overlong_ = false;
    number_ = 0;
}

void JournalLines::line(std::string_view text, const Take& take)
{
    ++number_;
    if (overlong_) {
        bad_.found(input_, number_, "longer than " + std::to_string(maxLine) + " bytes");
        return;
    }
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (text.find_first_not_of(" \t") == std::string_view::npos) return;
    std::string error;
    const std::optional<journal::JournalEntry> entry = journal::readJournalLine(text, error);
    if (!entry) {
        bad_.found(input_, number_, error);
        return;
    }
    if (entry->sent) return;
    if (const char* why = receive::whyNotReceivedLine(entry->line)) {
        bad_.found(input_, number_, why);
        return;
    }
    take(*entry);
}

} // namespace tarvo::sources
