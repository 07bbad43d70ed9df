#pragma once

#include <string>

#include "serial/open_failure.h"

namespace tarvo::run {

// Why a port did not open, on standard error. On Windows the window's box:
// title, then text, then the system's own reason, which the box does not
// show. On Linux and macOS (reportErrno) one line in tarvo-cli's own words:
// the path, the system's reason, what to do (see serial::describeOpenFailure).
class StderrReporter final : public serial::OpenFailureReporter {
  public:
    explicit StderrReporter(const std::string& port) : port_(port) {}
    void report(const serial::OpenFailure& failure, const std::string& systemReason) override;
    void reportErrno(const serial::OpenFailure& failure, serial::OpenStep step, int error) override;

    // True when the last failure said that the port is not there (yet).
    bool portMissing() const { return missing_; }
    // Nothing is said from now on; portMissing() still tells.
    void setQuiet(bool quiet) { quiet_ = quiet; }

  private:
    const std::string& port_;
    bool missing_ = false;
    bool quiet_ = false;
};

// Creates (empties) the log at `path`. The window never reports a log it
// cannot write; here a log that cannot even be created is an error, said on
// standard error, not a silently missing file.
bool createLog(const std::string& path);

} // namespace tarvo::run
