#include "serial/device_path.h"

namespace tarvo::serial {

std::string windowsDevicePath(const std::string& name)
{
    if (name.empty() || name.find_first_of("\\/:") != std::string::npos) return name;
    return "\\\\.\\" + name;
}

} // namespace tarvo::serial
