#include "sources/log_follower.h"

#include <filesystem>
#include <fstream>
#include <system_error>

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

void LogFollower::skipExisting()
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path_, error);
    if (error) return;
    std::ifstream file(path_, std::ios::binary);
    const std::size_t keep = size < tailSize ? static_cast<std::size_t>(size) : tailSize;
    if (!file || !readAt(file, size - keep, keep, tail_) || tail_.size() != keep) {
        tail_.clear();
        return;
    }
    offset_ = size;
    // A CR at the very end is the first half of a line end still being
    // written; the LF that follows then ends the line it belongs to.
    heldCr_ = false;
}

LogFollower::Poll LogFollower::poll(std::string& bytes, std::size_t maxBytes)
{
    Poll result;
    std::error_code error;
    const std::uint64_t size = std::filesystem::file_size(path_, error);
    if (error) {
        result.readable = false;
        return result;
    }
    std::ifstream file(path_, std::ios::binary);
    if (!file) {
        result.readable = false;
        return result;
    }

    bool restart = size < offset_;
    if (!restart && offset_ > 0) {
        std::string now;
        if (!readAt(file, offset_ - tail_.size(), tail_.size(), now)) {
            result.readable = false;
            return result;
        }
        restart = now != tail_;
    }
    if (restart) {
        offset_ = 0;
        tail_.clear();
        heldCr_ = false;
        result.restarted = true;
    }

    if (size <= offset_) return result;
    const std::uint64_t waiting = size - offset_;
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
    undoLineEnds(raw, bytes);
    return result;
}

void LogFollower::undoLineEnds(const std::string& raw, std::string& bytes)
{
    for (const char c : raw) {
        if (heldCr_) {
            heldCr_ = false;
            if (c != '\n') bytes += '\r';
        }
        if (c == '\r') {
            heldCr_ = true;
            continue;
        }
        bytes += c;
    }
}

} // namespace tarvo::sources
