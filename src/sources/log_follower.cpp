#include "sources/log_follower.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "os/utf8_path.h"

namespace tarvo::sources {

namespace {

constexpr std::size_t tailSize = 64;

bool readAt(std::ifstream& file, std::uint64_t offset, std::size_t count, std::string& out)
{
    out.resize(count);
    file.clear();
    file.seekg(static_cast<std::streamoff>(offset));
    if (!file) return false;
    file.read(out.data(), static_cast<std::streamsize>(count));
    out.resize(static_cast<std::size_t>(file.gcount()));
    return true;
}

} // namespace

LogFollower::LogFollower(std::string path) : path_(std::move(path))
{
    std::error_code error;
    const std::filesystem::path file = os::pathFromUtf8(path_, error);
    const auto size = error ? 0 : std::filesystem::file_size(file, error);
    backlogEnd_ = error ? 0 : size;
    backlogRead_ = backlogEnd_ == 0;
}

void LogFollower::skipExisting()
{
    std::error_code error;
    const std::filesystem::path name = os::pathFromUtf8(path_, error);
    const auto size = error ? 0 : std::filesystem::file_size(name, error);
    backlogRead_ = true;
    if (error) return;
    std::ifstream file(name, std::ios::binary);
    const std::size_t keep = size < tailSize ? static_cast<std::size_t>(size) : tailSize;
    if (!file || !readAt(file, size - keep, keep, tail_) || tail_.size() != keep) {
        tail_.clear();
        return;
    }
    offset_ = size;
}

LogFollower::Poll LogFollower::poll(std::string& bytes, std::size_t maxBytes)
{
    Poll result;
    const auto tellBacklog = [&] {
        if (backlogRead_ && !backlogTold_) result.backlogRead = backlogTold_ = true;
    };
    std::error_code error;
    const std::filesystem::path name = os::pathFromUtf8(path_, error);
    const std::uint64_t size = error ? 0 : std::filesystem::file_size(name, error);
    std::ifstream file;
    if (!error) file.open(name, std::ios::binary);
    if (error || !file) {
        result.readable = false;
        tellBacklog();
        return result;
    }

    bool restart = size < offset_;
    if (!restart && offset_ > 0) {
        std::string now;
        if (!readAt(file, offset_ - tail_.size(), tail_.size(), now)) {
            result.readable = false;
            tellBacklog();
            return result;
        }
        restart = now != tail_;
    }
    if (restart) {
        offset_ = 0;
        tail_.clear();
        result.restarted = true;
        backlogRead_ = true; // what the file holds now came after the start
    }

    // Backlog and newer bytes are never given in one poll.
    std::uint64_t until = size;
    if (!backlogRead_ && backlogEnd_ < until) until = backlogEnd_;
    if (until > offset_) {
        const std::uint64_t waiting = until - offset_;
        const std::size_t count = waiting < maxBytes ? static_cast<std::size_t>(waiting) : maxBytes;
        std::string raw;
        if (!readAt(file, offset_, count, raw)) {
            result.readable = false;
            return result;
        }
        offset_ += raw.size();
        if (raw.size() >= tailSize) {
            tail_.assign(raw, raw.size() - tailSize, tailSize);
        } else {
            tail_ += raw;
            if (tail_.size() > tailSize) tail_.erase(0, tail_.size() - tailSize);
        }
        bytes += raw;
    }
    if (!backlogRead_ && offset_ >= backlogEnd_) backlogRead_ = true;
    tellBacklog();
    result.more = size > offset_;
    return result;
}

} // namespace tarvo::sources
