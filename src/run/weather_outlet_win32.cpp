#include "run/outlets.h"

namespace tarvo::run {

// Debian has no mingw build of libcurl: this build has no weather gateway.
std::string checkWeatherAvailable()
{
    return "the weather gateway needs the Linux or macOS build of tarvo-cli; this Windows build has no HTTPS "
           "client";
}

std::unique_ptr<Outlet> makeWeatherOutlet(RunParts&, OutletError& error)
{
    error.text = checkWeatherAvailable();
    error.usage = true;
    return nullptr;
}

} // namespace tarvo::run
