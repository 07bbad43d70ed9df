#pragma once

#include <cstdint>
#include <string>

namespace tarvo::os {

// Tells the service manager how a long-running command stands: systemd's
// sd_notify on Linux (Type=notify, WatchdogSec); nothing on other systems or
// when not run as such a service.
class ServiceNotifier {
  public:
    ServiceNotifier();

    // The program has started and its input is open: READY=1.
    void ready();
    // The receive loop lives: WATCHDOG=1. Cheap; call it from the loop at
    // least every watchdogIntervalMs().
    void watchdog();
    // One line for `systemctl status`: STATUS=text.
    void status(const std::string& text);
    // The program is ending on request: STOPPING=1.
    void stopping();

    // How often watchdog() must be called: half the service manager's
    // watchdog time; 0 when it asks for none.
    std::int64_t watchdogIntervalMs() const { return watchdogIntervalMs_; }

  private:
    std::int64_t watchdogIntervalMs_ = 0;
};

} // namespace tarvo::os
