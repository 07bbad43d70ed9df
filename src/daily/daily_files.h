#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "receive/log_file.h"
#include "record/pipeline.h"
#include "record/record.h"

namespace tarvo::record {

// Days since 1970-01-01 of the UTC day that holds `time` (before 1970 too).
std::int64_t utcDayNumber(TimeMs time);
// "YYYY-MM-DD" of a day number.
std::string utcDayName(std::int64_t day);
// The day number of "YYYY-MM-DD", nullopt for anything else (a date that
// does not exist included).
std::optional<std::int64_t> parseUtcDayName(std::string_view text);

// One file per UTC day in a folder, FOLDER/YYYY-MM-DD.EXTENSION, the day
// being that of the time given (the record's, not the file system's), and
// the old ones removed when the day changes.
class DailyFiles {
  public:
    // keepDays 0: nothing is removed. Otherwise, when a day begins, files of
    // this kind from before the last keepDays days go (never today's or
    // yesterday's, whatever keepDays is).
    DailyFiles(std::string folder, std::string extension, int keepDays);

    // Makes the folder if it is missing; false with the reason in `error`
    // when it cannot be made.
    bool prepare(std::string& error) const;

    // The file for `time`'s day. The first call and each call on another
    // day than the last also remove the old files.
    const std::string& pathFor(TimeMs time);

    // The file last given by pathFor; empty before.
    const std::string& currentPath() const { return path_; }
    const std::string& folder() const { return folder_; }

    // Removes this kind's files of days before `today - keepDays + 1`;
    // other files in the folder are left alone. The number removed.
    int removeOld(std::int64_t today) const;

  private:
    std::string folder_;
    std::string extension_; // with its dot
    int keepDays_;
    std::optional<std::int64_t> day_;
    std::string path_;
};

// The raw log as one file per UTC day: each line, with the time the pipeline
// gives its record, goes to that day's file, so a day's log holds exactly the
// bytes that arrived on it. A line that cannot be written is kept as
// receive::LogFile keeps it, and written (into the day's file then) before the next
// one or at retryKept.
class DailyLog final : public LineLog {
  public:
    DailyLog(std::string folder, int keepDays) : files_(std::move(folder), ".log", keepDays) {}

    bool prepare(std::string& error) const { return files_.prepare(error); }
    void append(const receive::ReceivedLine& line, TimeMs time) override;
    // Writes the lines kept, if the day's file takes them now; true when
    // none is left.
    bool retryKept() { return log_.retryKept(); }
    receive::WriteBacklog& backlog() { return log_.backlog(); }
    const receive::WriteBacklog& backlog() const { return log_.backlog(); }
    const std::string& currentPath() const { return files_.currentPath(); }
    const std::string& folder() const { return files_.folder(); }

  private:
    DailyFiles files_;
    receive::LogFile log_;
};

} // namespace tarvo::record
