#pragma once

#include <windows.h>

#include <string>

namespace tarvo::serial {

// Windows' own message for a GetLastError() code, with the number:
// "The system cannot find the file specified. (error 2)".
std::string systemMessage(DWORD error);

} // namespace tarvo::serial
