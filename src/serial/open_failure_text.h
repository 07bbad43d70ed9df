#pragma once

#include <optional>
#include <string>

#include "serial/open_failure.h"
#include "serial/port_user.h"

namespace tarvo::serial {

// What is known of a port that did not open.
struct PortOpenFacts {
    std::string port;
    OpenStep step = OpenStep::Open;
    int error = 0;                              // errno
    std::string reason;                         // the system's words for it
    std::optional<PortHolder> holder;           // for a port in use, where found
    std::optional<PortPermissions> permissions; // for a port refused, where found
};

// tarvo-cli's own words for it on Linux and macOS, one line: the path, the
// system's reason and what to do about it (the group for a port refused,
// the process for one in use). The window's boxes stay the window's.
std::string describeOpenFailure(const PortOpenFacts& facts);

// Whether an error means that there is no device behind the path (yet): not
// found, or a device node without its device.
bool portIsMissing(int error);

} // namespace tarvo::serial
