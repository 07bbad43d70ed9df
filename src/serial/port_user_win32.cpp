#include "serial/port_user.h"

namespace tarvo::serial {

// Windows says "access denied" for a port in use and keeps its holder to
// itself; tarvo-cli.exe shows the window's texts there.
std::optional<PortHolder> findPortHolder(const std::string&)
{
    return std::nullopt;
}

std::optional<PortPermissions> portPermissions(const std::string&)
{
    return std::nullopt;
}

} // namespace tarvo::serial
