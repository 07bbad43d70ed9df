#pragma once

#include <string>

#include "serial/open_failure.h"

namespace tarvo::cli {

// What the window shows in a warning box, on standard error: title, then
// text, then the system's own reason, which the box does not show.
class StderrReporter final : public OpenFailureReporter {
  public:
    explicit StderrReporter(const std::string& port) : port_(port) {}
    void report(const OpenFailure& failure, const std::string& systemReason) override;

  private:
    const std::string& port_;
};

// Creates (empties) the log at `path`. The window never reports a log it
// cannot write; here a log that cannot even be created is an error, said on
// standard error, not a silently missing file.
bool createLog(const std::string& path);

} // namespace tarvo::cli
