#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "receive/received_line.h"
#include "receive/write_backlog.h"

namespace tarvo::receive {

// The log of every received line. Opened, written and closed for every
// line, so no handle is held between lines: other programs may read, copy or
// delete the log while logging runs, and a deleted log is created again by the
// next line. A line that cannot be written (the log is held by another
// program, no descriptor is free, the disk is full) is kept and written, in
// order, before the next line or at the next retry; at most 1 MiB waits (see
// WriteBacklog), and the window shows nothing of it while tarvo-cli reports
// it through the backlog's reporter. A line is still decoded and shown either way.
class LogFile {
  public:
    LogFile() = default;
    explicit LogFile(std::string path) : path_(std::move(path)) {}

    // Sets the path beside the executable of `moduleInstance` (nullptr: this
    // process's executable). Touches no file.
    void pathFor(void* moduleInstance);
    void setPath(std::string path) { path_ = std::move(path); }
    const std::string& path() const { return path_; }

    // Creates the log or cuts it to length 0, and forgets the lines kept for
    // it. Nothing without a path.
    void truncate();
    // Appends the line's record: every byte of the line, its final LF written
    // as CR LF, after the records kept. Nothing without a path.
    void appendLine(const ReceivedLine& line);
    // Writes the records kept, if the log opens now (at each poll tick);
    // true when none is left.
    bool retryKept();

    WriteBacklog& backlog() { return backlog_; }
    const WriteBacklog& backlog() const { return backlog_; }

    // The log path for an executable path: everything up to and including the
    // last '.', then "log". A path with no '.' gets ".log" appended.
    static std::string logPathFromExecutable(std::string_view executablePath);

  private:
    std::string path_;
    WriteBacklog backlog_;
};

} // namespace tarvo::receive
