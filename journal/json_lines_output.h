#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "journal/record_json.h"
#include "live/record.h"

namespace tarvo::journal {

// Writes every record it is given as one line of JSON (JSON Lines: one
// object, then LF) to a stream it does not own.
class JsonLinesOutput final : public live::RecordConsumer {
  public:
    enum class Flush {
        // Each line with one fwrite of the whole line and an fflush: a
        // journal, complete up to its last line whenever the run stops.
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

    void consume(const live::Record& record) override;
    void tick(live::TimeMs now) override;

    // Writes what is gathered and flushes the stream; false once any write
    // has failed.
    bool flush();
    // True once a write has failed (a closed pipe, a full disk); error() is
    // the errno of the first failure. Later records are dropped.
    bool failed() const { return failed_; }
    int error() const { return error_; }
    std::uint64_t lines() const { return lines_; }

  private:
    void write();

    std::FILE* out_;
    Flush mode_;
    RecordJsonWriter writer_;
    std::string pending_;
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
// stream's buffer holds any record whole, so each line reaches the file in
// one write. On failure: nullptr, `error` saying why.
FilePtr openJournal(const std::string& path, std::string& error);

} // namespace tarvo::journal
