#include "receive/write_backlog.h"

namespace tarvo {

void WriteBacklog::append(RecordFile& file, std::string_view record)
{
    if (!kept_.empty()) {
        // After those waiting, never before them.
        keep(record);
        writeKept(file);
        return;
    }
    int error = 0;
    if (!file.open(error)) {
        keep(record);
        fail(error);
        return;
    }
    const std::size_t written = file.write(record, error);
    file.close();
    if (written < record.size()) {
        keep(record.substr(written));
        fail(error);
    }
}

bool WriteBacklog::retry(RecordFile& file)
{
    if (!kept_.empty()) writeKept(file);
    return kept_.empty();
}

void WriteBacklog::clear()
{
    kept_.clear();
    keptBytes_ = 0;
    spellKept_ = 0;
    spellDropped_ = 0;
    failing_ = false;
}

void WriteBacklog::keep(std::string_view record)
{
    kept_.emplace_back(record);
    keptBytes_ += record.size();
    ++spellKept_;
    bool dropped = false;
    while (keptBytes_ > maxBytes_ && kept_.size() > 1) {
        keptBytes_ -= kept_.front().size();
        kept_.pop_front();
        ++droppedTotal_;
        dropped = dropped || spellDropped_ == 0;
        ++spellDropped_;
    }
    if (dropped) tell({WriteTrouble::Kind::Dropping, 0, 0, spellDropped_});
}

void WriteBacklog::writeKept(RecordFile& file)
{
    int error = 0;
    if (!file.open(error)) {
        fail(error);
        return;
    }
    while (!kept_.empty()) {
        std::string& record = kept_.front();
        const std::size_t written = file.write(record, error);
        keptBytes_ -= written;
        if (written < record.size()) {
            record.erase(0, written);
            break;
        }
        kept_.pop_front();
    }
    file.close();
    if (!kept_.empty()) {
        fail(error);
        return;
    }
    tell({WriteTrouble::Kind::Recovered, 0, spellKept_ - static_cast<std::size_t>(spellDropped_),
          spellDropped_});
    spellKept_ = 0;
    spellDropped_ = 0;
    failing_ = false;
}

void WriteBacklog::fail(int error)
{
    if (failing_) return;
    failing_ = true;
    tell({WriteTrouble::Kind::Failing, error, 0, 0});
}

void WriteBacklog::tell(WriteTrouble trouble) const
{
    if (reporter_) reporter_(trouble);
}

} // namespace tarvo
