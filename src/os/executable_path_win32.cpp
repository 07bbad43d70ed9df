#include "os/executable_path.h"

#include <windows.h>

namespace tarvo::os {

std::optional<std::string> executablePath(void* moduleInstance)
{
    // Long enough for any path Windows gives without the \\?\ form.
    char buffer[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameA(static_cast<HMODULE>(moduleInstance), buffer, sizeof buffer);
    if (length == 0 || length >= sizeof buffer) return std::nullopt; // failed, or cut short
    return std::string(buffer, length);
}

} // namespace tarvo::os
