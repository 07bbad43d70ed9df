#include "journal/daily_journal.h"

#include <cerrno>
#include <optional>

namespace tarvo::journal {

// The file of the day last given by pathFor, opened on demand and held open;
// given up after a failed write, so that the next round opens it afresh (a
// folder in its place may have been removed, the file deleted).
class DailyJournal::DayFile final : public receive::RecordFile {
  public:
    explicit DayFile(DailyJournal& journal) : journal_(journal) {}

    bool open(int& error) override
    {
        const std::string& path = journal_.files_.currentPath();
        if (journal_.file_ && journal_.openPath_ != path) journal_.file_.reset();
        if (!journal_.file_) {
            std::string reason;
            errno = 0;
            journal_.file_ = openJournal(path, reason);
            if (!journal_.file_) {
                error = errno != 0 ? errno : EIO;
                return false;
            }
            journal_.openPath_ = path;
        }
        sizeBefore_ = receive::sizeBeforeWrite(path);
        return true;
    }

    std::size_t write(std::string_view bytes, int& error) override
    {
        errno = 0;
        const std::size_t written = std::fwrite(bytes.data(), 1, bytes.size(), journal_.file_.get());
        if (written == bytes.size()) {
            if (sizeBefore_) *sizeBefore_ += written;
            return written;
        }
        error = errno != 0 ? errno : EIO;
        std::size_t kept = written;
        // A full disk took part of the record: none of it, rather than a cut line.
        if (written > 0 && sizeBefore_ && receive::cutBack(journal_.openPath_, *sizeBefore_)) kept = 0;
        journal_.file_.reset();
        return kept;
    }

    void close() override {}

  private:
    DailyJournal& journal_;
    std::optional<std::uintmax_t> sizeBefore_;
};

DailyJournal::~DailyJournal()
{
    flush();
}

bool DailyJournal::open(std::string& error)
{
    return files_.prepare(error);
}

void DailyJournal::consume(const record::Record& record)
{
    if (record.time)
        lastTime_ = *record.time;
    else if (!dated_)
        lastTime_ = clock_.now();
    dated_ = true;
    // What waits has a last chance at its own day's file; after a new day
    // has begun, it goes into the new day's file, before this record.
    flush();
    files_.pathFor(lastTime_);
    line_.clear();
    writer_.append(line_, record);
    line_ += '\n';
    DayFile file(*this);
    backlog_.append(file, line_);
}

void DailyJournal::tick(record::TimeMs)
{
    flush();
}

bool DailyJournal::flush()
{
    if (files_.currentPath().empty()) return true;
    DayFile file(*this);
    return backlog_.retry(file);
}

} // namespace tarvo::journal
