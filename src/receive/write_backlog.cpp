#include "receive/write_backlog.h"

#include <filesystem>
#include <system_error>

#include "os/utf8_path.h"

namespace tarvo::receive {

bool cutBack(const std::string& path, std::uintmax_t size)
{
    std::error_code ec;
    const std::filesystem::path file = os::pathFromUtf8(path, ec);
    if (!ec) std::filesystem::resize_file(file, size, ec);
    return !ec;
}

std::optional<std::uintmax_t> sizeBeforeWrite(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::path file = os::pathFromUtf8(path, ec);
    if (ec) return std::nullopt;
    const std::filesystem::file_status status = std::filesystem::status(file, ec);
    if (status.type() == std::filesystem::file_type::not_found) return 0;
    if (ec || status.type() != std::filesystem::file_type::regular) return std::nullopt;
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec) return std::nullopt;
    return size;
}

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
        frontIsRest_ = written > 0;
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
    frontIsRest_ = false;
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
    // The oldest whole record goes: the rest of a cut one stays to mend it.
    const std::size_t first = frontIsRest_ ? 1 : 0;
    while (keptBytes_ > maxBytes_ && kept_.size() > first + 1) {
        const auto oldest = kept_.begin() + static_cast<std::ptrdiff_t>(first);
        keptBytes_ -= oldest->size();
        kept_.erase(oldest);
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
            if (written > 0) frontIsRest_ = true;
            break;
        }
        kept_.pop_front();
        frontIsRest_ = false;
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

} // namespace tarvo::receive
