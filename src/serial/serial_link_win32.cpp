// The serial link on Windows: COM1..COM32 through the Win32 comm API.

#include "serial/serial_link.h"

#include <windows.h>

#include <cstdio>

#include "serial/device_path.h"
#include "serial/line_settings_win32.h"
#include "serial/system_message_win32.h"

namespace tarvo::serial {

namespace {

// The same size is requested for the input and the output queue in SetupComm.
constexpr DWORD queueSize = 16384;
constexpr int highestPort = 32;

HANDLE handleOf(std::intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}
std::intptr_t fromHandle(HANDLE handle)
{
    return reinterpret_cast<std::intptr_t>(handle);
}

// Opened with no sharing, so a port that another program already holds fails to open here.
HANDLE openPort(const std::string& portName)
{
    return ::CreateFileA(windowsDevicePath(portName).c_str(), GENERIC_READ | GENERIC_WRITE,
                         0, // no sharing: the port is ours alone
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

// Each port is probed by opening it and closing it at once; a name is listed only when CreateFile
// succeeded, so ports held by another program are left out of the result.
std::vector<std::string> probePorts()
{
    std::vector<std::string> ports;
    for (int n = 1; n <= highestPort; ++n) {
        char name[6]; // "COM32" and its terminator
        std::snprintf(name, sizeof name, "COM%d", n);
        const HANDLE port = openPort(name);
        if (port == INVALID_HANDLE_VALUE) continue;
        ports.emplace_back(name);
        ::CloseHandle(port);
    }
    return ports;
}

SerialLink::~SerialLink()
{
    if (isOpen()) close();
}

bool SerialLink::open(const std::string& portName, OpenFailureReporter& reporter)
{
    if (isOpen()) close(); // never leak a handle, whatever the caller does
    const HANDLE port = openPort(portName);
    if (port == INVALID_HANDLE_VALUE) {
        // The error is read at once, before CloseHandle or any other call can replace the last
        // error; openFailureForError turns it into the reported failure kind.
        const DWORD error = ::GetLastError();
        reporter.report(openFailureForError(error), systemMessage(error));
        return false;
    }

    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(port, &dcb)) {
        const DWORD error = ::GetLastError();
        ::CloseHandle(port);
        reporter.report(portGetStateFailed, systemMessage(error));
        return false;
    }
    // GetCommState filled the DCB first, so applyLineSettings starts from the port's current
    // settings rather than an empty DCB.
    applyLineSettings(dcb);
    if (!::SetCommState(port, &dcb)) {
        const DWORD error = ::GetLastError();
        ::CloseHandle(port);
        reporter.report(portSetStateFailed, systemMessage(error));
        return false;
    }

    // None of these results is examined: the port works without them.
    COMMTIMEOUTS timeouts = linkTimeouts();
    ::SetCommTimeouts(port, &timeouts);
    DWORD errors = 0;
    COMSTAT status{};
    ::ClearCommError(port, &errors, &status);
    ::SetupComm(port, queueSize, queueSize);

    // handle_ is set only after every checked step succeeded, so on any failure the link stays
    // closed.
    handle_ = fromHandle(port);
    return true;
}

bool SerialLink::isOpen() const
{
    // A closed link is marked by INVALID_HANDLE_VALUE in handle_, which close puts back.
    return handleOf(handle_) != INVALID_HANDLE_VALUE;
}

void SerialLink::close()
{
    if (!isOpen()) return;
    ::CloseHandle(handleOf(handle_));
    handle_ = fromHandle(INVALID_HANDLE_VALUE);
}

void SerialLink::sendEnableCommand()
{
    // The write's result is dropped: the caller learns nothing, unlike with writeCommand.
    if (!isOpen()) return;
    DWORD written = 0;
    ::WriteFile(handleOf(handle_), enableCommand.data(), static_cast<DWORD>(enableCommand.size()), &written,
                nullptr);
}

bool SerialLink::writeCommand(std::string_view line)
{
    if (!isOpen()) return false;
    DWORD written = 0;
    // A synchronous write with no OVERLAPPED; a partial write also counts as failure.
    if (!::WriteFile(handleOf(handle_), line.data(), static_cast<DWORD>(line.size()), &written, nullptr))
        return false;
    return written == line.size();
}

bool SerialLink::readByte(std::uint8_t& byte)
{
    // Folds NothingWaiting and Failed together into false.
    return readByteOrFailure(byte) == ReadResult::Byte;
}

SerialLink::ReadResult SerialLink::readByteOrFailure(std::uint8_t& byte)
{
    if (!isOpen()) return ReadResult::Failed;
    std::uint8_t received = 0;
    DWORD count = 0;
    // With the timeouts from linkTimeouts, ReadFile can succeed with zero bytes; that case is
    // NothingWaiting, kept apart from Failed so callers can tell a quiet line from a broken one.
    if (!::ReadFile(handleOf(handle_), &received, 1, &count, nullptr)) return ReadResult::Failed;
    if (count != 1) return ReadResult::NothingWaiting;
    // byte is written only here, so on Failed or NothingWaiting the caller's value is unchanged.
    byte = received;
    return ReadResult::Byte;
}

} // namespace tarvo::serial
