#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "journal/json_lines_output.h"
#include "record/clock.h"
#include "record/daily_files.h"
#include "record/record.h"

namespace tarvo::journal {

// The journal as one file per UTC day, FOLDER/YYYY-MM-DD.jsonl, by the
// record's time: the record that is the first of a day opens that day's
// file. Each line is written and flushed as with --journal.
class DailyJournal final : public record::RecordConsumer {
  public:
    // `clock` gives the day of a record without a time before any other.
    DailyJournal(std::string folder, int keepDays, const record::Clock& clock)
        : files_(std::move(folder), ".jsonl", keepDays), clock_(clock)
    {
    }
    ~DailyJournal() override;

    // Makes the folder; false with the reason in `error` when it cannot. The
    // first record opens its day's file: a replay's days are its records'.
    bool open(std::string& error);

    void consume(const record::Record& record) override;

    bool flush();
    // True once a file could not be opened or written; error() is the errno
    // of the first failure, errorPath() that file. Later records are dropped.
    bool failed() const { return failed_; }
    int error() const { return error_; }
    const std::string& errorPath() const { return errorPath_; }
    // The file written now.
    const std::string& currentPath() const { return files_.currentPath(); }

  private:
    bool switchTo(record::TimeMs time, std::string& error);

    record::DailyFiles files_;
    const record::Clock& clock_;
    std::string openPath_;
    FilePtr file_; // before output_, which writes to it
    std::unique_ptr<JsonLinesOutput> output_;
    record::TimeMs lastTime_ = 0; // for a record without a time: the day of the last one
    bool failed_ = false;
    int error_ = 0;
    std::string errorPath_;
};

} // namespace tarvo::journal
