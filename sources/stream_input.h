#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "receive/byte_source.h"

namespace tarvo::sources {

// An open stream read in large blocks, either as bytes (a log or a capture
// for the assembler) or as lines (a journal). peek() shows the first bytes
// without using them up, so that a file's kind can be told from its start
// even on standard input.
class StreamInput final : public ByteSource {
  public:
    explicit StreamInput(std::FILE* file) : file_(file) {}

    // Up to the first block of the stream, still to be read.
    std::string_view peek();

    // Next byte; false at the end or on a read error (see failed()).
    bool readByte(std::uint8_t& byte) override;

    // Next line without its LF (nor one CR before it); the last line needs no
    // LF. A line longer than `maxLine` is cut there and the rest skipped;
    // `cut` says so. False at the end.
    bool nextLine(std::string& line, bool& cut, std::size_t maxLine = 1u << 20);

    bool failed() const { return failed_; }
    int error() const { return error_; }

  private:
    bool fill();

    std::FILE* file_;
    std::string block_;
    std::size_t pos_ = 0;
    bool failed_ = false;
    bool ended_ = false;
    int error_ = 0;
};

} // namespace tarvo::sources
