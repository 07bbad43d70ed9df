#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <span>

#include "receive/byte_source.h"

namespace tarvo::cli {

// The bytes of an open stream, read in large blocks. readByte is false at the
// end of the stream or on a read error; failed() tells which.
class FileByteSource final : public ByteSource {
  public:
    explicit FileByteSource(std::FILE* file) : file_(file) {}
    bool readByte(std::uint8_t& byte) override;
    // The bytes waiting in the block, or else the next block: empty at the
    // end of the stream or on a read error. For taking bytes in bulk; may be
    // mixed with readByte.
    std::span<const std::uint8_t> takeBlock();
    bool failed() const { return failed_; }
    int error() const { return error_; }

  private:
    bool refill();

    std::FILE* file_;
    std::array<std::uint8_t, 65536> block_{};
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool failed_ = false;
    int error_ = 0;
};

// Undoes the log's line end: exactly one CR before each LF is dropped, so a
// replayed log gives the lines that were received.
class LogReplaySource final : public ByteSource {
  public:
    explicit LogReplaySource(ByteSource& inner) : inner_(inner) {}
    bool readByte(std::uint8_t& byte) override;

  private:
    ByteSource& inner_;
    bool held_ = false;
    std::uint8_t heldByte_ = 0;
};

} // namespace tarvo::cli
