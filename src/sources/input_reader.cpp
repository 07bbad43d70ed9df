#include "sources/input_reader.h"

#include <cstring>

namespace tarvo::sources {

namespace {

constexpr std::string_view whiteSpace = " \t\r\n";
// White space at the start of an input is held at most this long before
// the input is taken for a log or capture.
constexpr std::size_t headLimit = 64 * 1024;

} // namespace

void LineEndUndoer::undo(std::string_view raw, std::string& out)
{
    if (raw.empty()) return;
    if (heldCr_) {
        heldCr_ = false;
        if (raw.front() != '\n') out += '\r';
    }
    std::size_t from = 0;
    while (from < raw.size()) {
        const void* cr = std::memchr(raw.data() + from, '\r', raw.size() - from);
        if (cr == nullptr) {
            out.append(raw.data() + from, raw.size() - from);
            return;
        }
        const auto at = static_cast<std::size_t>(static_cast<const char*>(cr) - raw.data());
        out.append(raw.data() + from, at - from);
        if (at + 1 == raw.size()) {
            heldCr_ = true;
            return;
        }
        if (raw[at + 1] != '\n') out += '\r';
        from = at + 1;
    }
}

void LineEndUndoer::finish(std::string& out)
{
    if (heldCr_) out += '\r';
    heldCr_ = false;
}

InputReader::InputReader(std::string name, bool raw, BadLines& bad)
    : name_(std::move(name)), raw_(raw), bad_(bad), journal_(name_, bad)
{
}

std::optional<InputKind> InputReader::kindOf(std::string_view head, bool raw)
{
    const std::size_t first = head.find_first_not_of(whiteSpace);
    if (first == std::string_view::npos) return std::nullopt;
    if (journal::looksLikeJournal(head.substr(first))) return InputKind::Journal;
    return raw ? InputKind::Capture : InputKind::Log;
}

void InputReader::take(std::string_view bytes, InputSink& sink)
{
    if (!kind_) {
        kind_ = kindOf(bytes, raw_);
        if (!kind_) {
            head_.append(bytes);
            if (head_.size() < headLimit) return;
            kind_ = raw_ ? InputKind::Capture : InputKind::Log;
            bytes = {};
        }
        if (!head_.empty()) {
            give(head_, sink);
            head_.clear();
        }
    }
    if (!bytes.empty()) give(bytes, sink);
}

void InputReader::give(std::string_view bytes, InputSink& sink)
{
    switch (*kind_) {
    case InputKind::Capture:
        sink.receivedBytes(bytes);
        break;
    case InputKind::Log:
        undone_.clear();
        lineEnds_.undo(bytes, undone_);
        if (!undone_.empty()) sink.receivedBytes(undone_);
        break;
    case InputKind::Journal:
        journal_.take(bytes, [&sink](const journal::JournalEntry& entry) { sink.journalEntry(entry); });
        break;
    }
}

void InputReader::finish(InputSink& sink)
{
    if (!kind_) {
        // Nothing but white space: the line ends of a log.
        kind_ = raw_ ? InputKind::Capture : InputKind::Log;
        const std::string head = std::move(head_);
        head_.clear();
        give(head, sink);
    }
    if (*kind_ == InputKind::Log) {
        undone_.clear();
        lineEnds_.finish(undone_);
        if (!undone_.empty()) sink.receivedBytes(undone_);
    } else if (*kind_ == InputKind::Journal) {
        journal_.finish([&sink](const journal::JournalEntry& entry) { sink.journalEntry(entry); });
    }
    bad_.inputEnded(name_);
}

void InputReader::restart()
{
    kind_.reset();
    head_.clear();
    lineEnds_.restart();
    journal_.restart();
}

} // namespace tarvo::sources
