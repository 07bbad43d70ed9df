/*
 * JsonLinesOutput turns each record into one line of JSON through a RecordJsonWriter and gathers
 * the lines in pending_, which write() passes to fwrite. In EveryLine mode each record is written
 * and flushed at once; in Blocks mode lines are written once 64 KiB has gathered, and on tick() or
 * flush(). The first failure sticks: failed_ and error_ are set, and later records are dropped.
 * openJournal opens a journal for appending with a 64 KiB stream buffer and adds an LF when the
 * file ends inside a line.
 */
#include "journal/json_lines_output.h"

#include <cerrno>
#include <cstring>

namespace tarvo::journal {

namespace {

constexpr std::size_t blockSize = 64 * 1024;

} // namespace

JsonLinesOutput::JsonLinesOutput(std::FILE* out, Flush flush) : out_(out), mode_(flush)
{
    // Room for a full block plus the line that crosses it. Example: at 65,000 bytes, an 800-byte
    // line makes 65,800 ≥ 65,536, which triggers a write.
    pending_.reserve(mode_ == Flush::Blocks ? blockSize + 8192 : 8192);
}

JsonLinesOutput::~JsonLinesOutput()
{
    // Any failure here is only kept in failed() and error(); a destructor cannot report it.
    flush();
}

void JsonLinesOutput::consume(const live::Record& record)
{
    // Records after a failure are neither formatted nor counted in lines().
    if (failed_) return;
    writer_.append(pending_, record);
    pending_ += '\n';
    ++lines_;
    if (mode_ == Flush::EveryLine) {
        write();
        if (!failed_ && std::fflush(out_) != 0) {
            failed_ = true;
            error_ = errno;
        }
    } else if (pending_.size() >= blockSize) {
        write();
    }
}

void JsonLinesOutput::tick(live::TimeMs)
{
    // In EveryLine mode nothing is gathered, so this only repeats the fflush.
    flush();
}

bool JsonLinesOutput::flush()
{
    write();
    if (!failed_ && std::fflush(out_) != 0) {
        failed_ = true;
        error_ = errno;
    }
    return !failed_;
}

void JsonLinesOutput::write()
{
    if (pending_.empty() || failed_) return;
    // Zeroed so that error_ is 0, not a stale value, when fwrite fails without setting errno.
    errno = 0;
    if (std::fwrite(pending_.data(), 1, pending_.size(), out_) != pending_.size() || std::ferror(out_)) {
        failed_ = true;
        error_ = errno;
    }
    // Cleared even after a failed write; those lines are lost, not retried.
    pending_.clear();
}

FilePtr openJournal(const std::string& path, std::string& error)
{
    // "a+": every write goes to the end, and the last byte can be read.
    FilePtr file(std::fopen(path.c_str(), "a+b"));
    if (!file) {
        error = "cannot open journal '" + path + "': " + std::strerror(errno);
        return nullptr;
    }
    // Before any other use of the stream, as setvbuf requires.
    std::setvbuf(file.get(), nullptr, _IOFBF, blockSize);
    bool needsLineEnd = false;
    // On an empty file the seek to -1 fails, so no LF is added to it.
    if (std::fseek(file.get(), -1, SEEK_END) == 0) needsLineEnd = std::fgetc(file.get()) != '\n';
    // Switching from reading to writing needs a positioning call between.
    std::fseek(file.get(), 0, SEEK_END);
    // The LF is flushed at once, so a failure surfaces here instead of at the first record.
    if (needsLineEnd && (std::fputc('\n', file.get()) == EOF || std::fflush(file.get()) != 0)) {
        error = "cannot write journal '" + path + "': " + std::strerror(errno);
        return nullptr;
    }
    return file;
}

} // namespace tarvo::journal
