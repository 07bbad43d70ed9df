#include <systemd/sd-daemon.h>

#include <cstdint>
#include <string>

#include "os/service_notify.h"

namespace tarvo::os {

ServiceNotifier::ServiceNotifier()
{
    std::uint64_t usec = 0;
    // WATCHDOG_USEC (and WATCHDOG_PID, when set, naming this process).
    if (sd_watchdog_enabled(0, &usec) > 0) watchdogIntervalMs_ = static_cast<std::int64_t>(usec / 2000);
    if (watchdogIntervalMs_ == 0 && usec > 0) watchdogIntervalMs_ = 1;
}

// Without NOTIFY_SOCKET each is a no-op; a failed send changes nothing for the
// run (systemd then stops it for want of a sign of life, as it should).
void ServiceNotifier::ready()
{
    sd_notify(0, "READY=1");
}

void ServiceNotifier::watchdog()
{
    if (watchdogIntervalMs_ > 0) sd_notify(0, "WATCHDOG=1");
}

void ServiceNotifier::status(const std::string& text)
{
    // One line: a line end would end the assignment early.
    std::string line = "STATUS=" + text;
    for (char& c : line)
        if (c == '\n') c = ' ';
    sd_notify(0, line.c_str());
}

void ServiceNotifier::stopping()
{
    sd_notify(0, "STOPPING=1");
}

} // namespace tarvo::os
