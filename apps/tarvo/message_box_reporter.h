#pragma once

#include <windows.h>

#include "serial/open_failure.h"

namespace tarvo {

// Tells the user in a modal warning box owned by `owner`; returns when the
// user has dismissed it.
class MessageBoxReporter final : public serial::OpenFailureReporter {
  public:
    explicit MessageBoxReporter(HWND owner) : owner_(owner) {}
    void report(const serial::OpenFailure& failure, const std::string& systemReason) override;

  private:
    HWND owner_;
};

} // namespace tarvo
