#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "receive/received_line.h"

namespace tarvo {

// The log of every received line. Opened, written and closed for every
// line, so no handle is held between lines: other programs may read, copy or
// delete the log while logging runs, and a deleted log is created again by the
// next line. Failures are not reported: a line that cannot be logged is still
// decoded and shown.
class LogFile {
  public:
    LogFile() = default;
    explicit LogFile(std::string path) : path_(std::move(path)) {}

    // Sets the path beside the executable of `moduleInstance` (nullptr: this
    // process's executable). Touches no file.
    void pathFor(void* moduleInstance);
    void setPath(std::string path) { path_ = std::move(path); }
    const std::string& path() const { return path_; }

    // Creates the log or cuts it to length 0. Nothing without a path.
    void truncate() const;
    // Appends the line's record: every byte of the line, its final LF written
    // as CR LF. Nothing without a path.
    void appendLine(const ReceivedLine& line) const;

    // The log path for an executable path: everything up to and including the
    // last '.', then "log". A path with no '.' gets ".log" appended.
    static std::string logPathFromExecutable(std::string_view executablePath);

  private:
    std::string path_;
};

} // namespace tarvo
