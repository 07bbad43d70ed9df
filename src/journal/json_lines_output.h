#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "journal/record_json.h"
#include "receive/write_backlog.h"
#include "record/record.h"

namespace tarvo::journal {

// Writes every record it is given as one line of JSON (JSON Lines: one
// object, then LF) to a stream it does not own.
class JsonLinesOutput final : public record::RecordConsumer {
  public:
    enum class Flush {
        // Each line written at once (the stream unbuffered, see
        // openJournal): a journal, complete up to its last line whenever the
        // run stops. A line that cannot be written is kept and written
        // before the next one or at the next tick (see backlog()); the run
        // goes on.
        EveryLine,
        // Lines gathered in blocks of 64 KiB; tick() and flush() write what
        // is gathered: standard output, fast when decoding a file and no
        // more than a tick behind on a live source.
        Blocks,
    };

    JsonLinesOutput(std::FILE* out, Flush flush);
    ~JsonLinesOutput() override; // flushes
    JsonLinesOutput(const JsonLinesOutput&) = delete;
    JsonLinesOutput& operator=(const JsonLinesOutput&) = delete;

    void consume(const record::Record& record) override;
    // One line of JSON that is not a received line's record (a frame sent,
    // journal/sent_json.h), written the same way.
    void writeJson(std::string_view json);
    void tick(record::TimeMs now) override;

    // Writes what is gathered (Blocks) or kept (EveryLine) and flushes the
    // stream; false once a write has failed, or while lines are kept.
    bool flush();
    // Blocks: true once a write has failed (a closed pipe); error() is the
    // errno of the first failure. Later records are dropped. EveryLine keeps
    // what it cannot write instead: never true.
    bool failed() const { return failed_; }
    int error() const { return error_; }
    std::uint64_t lines() const { return lines_; }
    // EveryLine: the file's path, so that a record the disk took only part
    // of is cut off again (a record is whole or absent); none by default.
    void setPath(std::string path) { path_ = std::move(path); }
    // EveryLine: the lines kept for the file, their reporter and counts.
    receive::WriteBacklog& backlog() { return backlog_; }
    const receive::WriteBacklog& backlog() const { return backlog_; }

  private:
    void lineAdded();
    void write();

    std::FILE* out_;
    std::string path_;
    Flush mode_;
    RecordJsonWriter writer_;
    std::string pending_;
    receive::WriteBacklog backlog_;
    bool failed_ = false;
    int error_ = 0;
    std::uint64_t lines_ = 0;
};

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Opens a journal for appending, created if missing and never truncated.
// When the file ends inside a line (a run cut short by a power failure), an
// LF goes first, so that the new records start on lines of their own. The
// stream is unbuffered: each line goes to the file at once, and a write
// that fails says how much of the line got there. On failure: nullptr,
// `error` saying why.
FilePtr openJournal(const std::string& path, std::string& error);

} // namespace tarvo::journal
