#pragma once

#include <cstdint>
#include <string>

#include "daily/daily_files.h"
#include "journal/json_lines_output.h"
#include "journal/record_json.h"
#include "receive/write_backlog.h"
#include "record/record.h"
#include "utc/clock.h"

namespace tarvo::journal {

// The journal as one file per UTC day, FOLDER/YYYY-MM-DD.jsonl, by the
// record's time: the record that is the first of a day opens that day's
// file. Each line is written whole or not at all, at once, as with
// --journal; a line that cannot be written (a full disk, a folder in the
// file's place) is kept and written, in order, before the next one or at
// the next tick, into the file of the day then (see receive::WriteBacklog: at most
// 1 MiB waits, past that the oldest are dropped and counted).
class DailyJournal final : public record::RecordConsumer {
  public:
    // `clock` gives the day of a record without a time before any other.
    DailyJournal(std::string folder, int keepDays, const record::Clock& clock)
        : files_(std::move(folder), ".jsonl", keepDays), clock_(clock)
    {
    }
    ~DailyJournal() override;
    DailyJournal(const DailyJournal&) = delete;
    DailyJournal& operator=(const DailyJournal&) = delete;

    // Makes the folder; false with the reason in `error` when it cannot. The
    // first record opens its day's file: a replay's days are its records'.
    bool open(std::string& error);

    void consume(const record::Record& record) override;
    // Writes what waits, if the file takes it now.
    void tick(record::TimeMs now) override;

    // Writes what waits; true when nothing does.
    bool flush();
    // The lines kept for the files, their reporter and counts.
    receive::WriteBacklog& backlog() { return backlog_; }
    const receive::WriteBacklog& backlog() const { return backlog_; }
    // The file written now; empty before the first record.
    const std::string& currentPath() const { return files_.currentPath(); }
    const std::string& folder() const { return files_.folder(); }

  private:
    class DayFile;

    record::DailyFiles files_;
    const record::Clock& clock_;
    RecordJsonWriter writer_;
    std::string line_;
    std::string openPath_;
    FilePtr file_; // the day's file, held open between lines
    receive::WriteBacklog backlog_;
    record::TimeMs lastTime_ = 0; // for a record without a time: the day of the last one
    bool dated_ = false;
};

} // namespace tarvo::journal
