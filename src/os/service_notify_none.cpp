#include "os/service_notify.h"

namespace tarvo::os {

// No service manager to tell on this system (Windows, macOS).
ServiceNotifier::ServiceNotifier() = default;
void ServiceNotifier::ready() {}
void ServiceNotifier::watchdog() {}
void ServiceNotifier::status(const std::string&) {}
void ServiceNotifier::stopping() {}

} // namespace tarvo::os
