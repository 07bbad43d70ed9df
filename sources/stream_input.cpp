#include "sources/stream_input.h"

#include <cerrno>
#include <cstring>

namespace tarvo::sources {

namespace {
constexpr std::size_t blockSize = 1u << 16;
}

bool StreamInput::fill()
{
    if (ended_) return false;
    // Keeps what is unread: peek() must not lose it.
    block_.erase(0, pos_);
    pos_ = 0;
    const std::size_t kept = block_.size();
    block_.resize(kept + blockSize);
    errno = 0;
    const std::size_t got = std::fread(block_.data() + kept, 1, blockSize, file_);
    block_.resize(kept + got);
    if (got == 0) {
        ended_ = true;
        if (std::ferror(file_)) {
            failed_ = true;
            error_ = errno;
        }
        return false;
    }
    return true;
}

std::string_view StreamInput::peek()
{
    if (pos_ == block_.size()) fill();
    return std::string_view(block_).substr(pos_);
}

bool StreamInput::readByte(std::uint8_t& byte)
{
    if (pos_ == block_.size() && !fill()) return false;
    byte = static_cast<std::uint8_t>(block_[pos_++]);
    return true;
}

bool StreamInput::nextLine(std::string& line, bool& cut, std::size_t maxLine)
{
    line.clear();
    cut = false;
    bool any = false;
    for (;;) {
        if (pos_ == block_.size() && !fill()) break;
        any = true;
        const char* start = block_.data() + pos_;
        const std::size_t available = block_.size() - pos_;
        const void* found = std::memchr(start, '\n', available);
        const std::size_t length =
            found ? static_cast<std::size_t>(static_cast<const char*>(found) - start) : available;
        const std::size_t room = line.size() < maxLine ? maxLine - line.size() : 0;
        if (length > room) cut = true;
        line.append(start, length < room ? length : room);
        pos_ += length;
        if (found) {
            ++pos_;
            break;
        }
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return any;
}

} // namespace tarvo::sources
