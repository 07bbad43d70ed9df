/*
 * FileByteSource reads its FILE in blocks of 65536 bytes. readByte and takeBlock share pos_ and
 * end_, and either one calls refill once the block is used up. LogReplaySource wraps another
 * source and drops the CR in front of each LF. It keeps at most one byte of lookahead in held_ and
 * heldByte_.
 */
#include "tools/cli/file_byte_source.h"

#include <cerrno>

namespace tarvo::cli {

bool FileByteSource::refill()
{
    if (failed_) return false;
    // errno is cleared first so that error_ records this fread's error and not one left over from
    // earlier.
    errno = 0;
    end_ = std::fread(block_.data(), 1, block_.size(), file_);
    pos_ = 0;
    if (end_ == 0) {
        if (std::ferror(file_)) {
            failed_ = true;
            error_ = errno;
        }
        return false;
    }
    return true;
}

bool FileByteSource::readByte(std::uint8_t& byte)
{
    if (pos_ == end_ && !refill()) return false;
    byte = block_[pos_++];
    return true;
}

std::span<const std::uint8_t> FileByteSource::takeBlock()
{
    if (pos_ == end_ && !refill()) return {};
    const std::span<const std::uint8_t> block(block_.data() + pos_, end_ - pos_);
    pos_ = end_;
    return block;
}

bool LogReplaySource::readByte(std::uint8_t& byte)
{
    if (held_) {
        held_ = false;
        byte = heldByte_;
    } else if (!inner_.readByte(byte)) {
        return false;
    }
    if (byte != '\r') return true;

    std::uint8_t next = 0;
    if (!inner_.readByte(next)) return true; // a CR at the very end stays
    if (next == '\n') {
        byte = '\n';
        return true;
    }
    // A CR followed by anything other than LF is returned as it is; the byte read after it is held
    // and returned by the next call.
    held_ = true;
    heldByte_ = next;
    return true;
}

} // namespace tarvo::cli
