/*
 * Turns a Win32 error code into Windows' own message text, stripped of its trailing line end and
 * spaces, falling back to a generic text when none comes, and always appends the numeric code.
 */
#include "serial/system_message_win32.h"

namespace tarvo::serial {

std::string systemMessage(DWORD error)
{
    char text[512] = {};
    const DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                          error, 0, text, sizeof text, nullptr);
    // A zero length means FormatMessage failed; a length that reaches the buffer size is also
    // treated as no text.
    std::string message(text, length < sizeof text ? length : 0);
    // FormatMessage ends its text with CR LF.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    if (message.empty()) message = "Windows error";
    return message + " (error " + std::to_string(error) + ")";
}

} // namespace tarvo::serial
