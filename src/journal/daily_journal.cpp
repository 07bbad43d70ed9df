#include "journal/daily_journal.h"

#include <cerrno>

namespace tarvo::journal {

DailyJournal::~DailyJournal()
{
    flush();
}

bool DailyJournal::open(std::string& error)
{
    return files_.prepare(error);
}

bool DailyJournal::switchTo(record::TimeMs time, std::string& error)
{
    const std::string& path = files_.pathFor(time);
    if (path == openPath_ && output_) return true;
    // The last day's lines are on disk before the new day's file exists.
    flush();
    output_.reset();
    file_.reset();
    openPath_ = path;
    errno = 0;
    file_ = openJournal(path, error);
    if (!file_) {
        failed_ = true;
        error_ = errno;
        errorPath_ = path;
        return false;
    }
    output_ = std::make_unique<JsonLinesOutput>(file_.get(), JsonLinesOutput::Flush::EveryLine);
    return true;
}

void DailyJournal::consume(const record::Record& record)
{
    if (failed_) return;
    if (record.time)
        lastTime_ = *record.time;
    else if (!output_)
        lastTime_ = clock_.now();
    std::string error;
    if (!switchTo(lastTime_, error)) return;
    output_->consume(record);
    if (output_->failed()) {
        failed_ = true;
        error_ = output_->error();
        errorPath_ = openPath_;
    }
}

bool DailyJournal::flush()
{
    if (output_ && !output_->flush() && !failed_) {
        failed_ = true;
        error_ = output_->error();
        errorPath_ = openPath_;
    }
    return !failed_;
}

} // namespace tarvo::journal
