#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "display/display_line.h"

namespace tarvo::run {

enum class OutputMode {
    Text,  // UTF-8, control characters and backslashes as visible escapes
    Bytes, // the display line's bytes unchanged
};

// Windows-1252 display text as UTF-8 that is safe on a terminal: bytes below
// 0x20, DEL, and the five codes 1252 leaves undefined become "\xHH", a
// backslash becomes "\\".
std::string toTerminalText(std::string_view windows1252);

// A stream in binary mode, so that bytes pass unchanged on Windows too.
void setBinaryMode(std::FILE* stream);

// Makes standard output ready for `mode`: binary, and on a Windows console
// UTF-8 for the text mode.
void prepareStandardOutput(OutputMode mode);

// Makes standard error show UTF-8 (paths in messages): on a Windows console
// its output code page UTF-8 for the run, the one before put back at exit.
void prepareStandardError();

// display::DisplaySink that writes each line to a stream, followed by one LF.
class StreamSink final : public display::DisplaySink {
  public:
    StreamSink(std::FILE* out, OutputMode mode) : out_(out), mode_(mode) {}
    void addLine(const display::DisplayLine& line) override;
    // True once a write has failed (a closed pipe, a full disk); error() is
    // the errno of the first failure.
    bool failed() const { return failed_; }
    int error() const { return error_; }

  private:
    std::FILE* out_;
    OutputMode mode_;
    bool failed_ = false;
    int error_ = 0;
};

} // namespace tarvo::run
