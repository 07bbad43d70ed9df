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

// The command line's arguments as UTF-8. POSIX: argv as it is (UTF-8 where
// the locale is). Windows: read again from the wide command line, since
// argv holds only the ANSI code page's approximation of the text typed.
std::vector<std::string> utf8Arguments(int argc, char** argv);

// DisplaySink that writes each line to a stream, followed by one LF.
class StreamSink final : public DisplaySink {
  public:
    StreamSink(std::FILE* out, OutputMode mode) : out_(out), mode_(mode) {}
    void addLine(const DisplayLine& line) override;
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
