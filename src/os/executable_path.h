#pragma once

#include <optional>
#include <string>

namespace tarvo::os {

// Full path of the executable of `moduleInstance` (nullptr: this process's),
// in the system's 8-bit code page; nothing when it cannot be obtained.
std::optional<std::string> executablePath(void* moduleInstance);

} // namespace tarvo::os
