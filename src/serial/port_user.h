#pragma once

#include <optional>
#include <string>

namespace tarvo::serial {

// Who holds a serial port, and who may open it: the facts behind "in use"
// and "permission denied" that tarvo-cli puts in its words. One
// implementation per platform; where a fact cannot be found, nothing.

// The process that has the port open.
struct PortHolder {
    long pid = 0;
    std::string program; // its name, as the system knows it
};
// Linux: the first process with a descriptor for the same device (/proc/*/fd;
// processes that the system hides, another user's under a sandbox, are not
// seen). Elsewhere nothing.
std::optional<PortHolder> findPortHolder(const std::string& port);

// The device's group and what it may do, and who this program runs as.
struct PortPermissions {
    std::string user;  // this program's user
    std::string group; // the device's group
    bool groupMayReadWrite = false;
};
std::optional<PortPermissions> portPermissions(const std::string& port);

} // namespace tarvo::serial
