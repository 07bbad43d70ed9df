/*
 * Gives the simulator a ReceiverPort on a Windows COM device; pseudo-terminals are not offered.
 * The device is opened exclusively with the shared line settings and with timeouts under which
 * reads return at once and writes give up after 50 ms. Because neither blocks, wait only sleeps
 * briefly. The first failed read or write stores a message, and after that every read and write
 * returns 0.
 */
#include "sim/simulate_port.h"

#include <windows.h>

#include <cstdio>

#include "serial/device_path.h"
#include "serial/line_settings_win32.h"
#include "serial/system_message_win32.h"

namespace tarvo::sim {
namespace {

// Joins the action and the device name with the system's text for the error code.
std::string describe(const char* doing, const std::string& what, DWORD error)
{
    return std::string("cannot ") + doing + " " + what + ": " + serial::systemMessage(error);
}

class Win32Port final : public sim::ReceiverPort {
  public:
    // Owns the handle and closes it in the destructor; copying is deleted so it is closed once.
    Win32Port(HANDLE handle, std::string name) : handle_(handle), name_(std::move(name)) {}
    ~Win32Port() override { CloseHandle(handle_); }
    Win32Port(const Win32Port&) = delete;
    Win32Port& operator=(const Win32Port&) = delete;

    // Ignores wantWrite and sleeps for at most 10 ms, so a 50 ms timeout becomes 10 ms.
    void wait(std::chrono::milliseconds timeout, bool) override
    {
        // Reads and writes return at once; a short sleep keeps the loop idle.
        Sleep(static_cast<DWORD>(timeout.count() < 10 ? timeout.count() : 10));
    }

    std::size_t read(std::span<std::uint8_t> buffer) override
    {
        DWORD count = 0;
        if (failed_) return 0;
        if (!ReadFile(handle_, buffer.data(), static_cast<DWORD>(buffer.size()), &count, nullptr)) {
            fail("read from", GetLastError());
            return 0;
        }
        // Under the read timeouts set at open this is 0 when nothing is waiting.
        return count;
    }

    std::size_t write(std::string_view bytes) override
    {
        DWORD count = 0;
        if (failed_) return 0;
        // A write that times out returns the count it managed rather than marking the port failed.
        if (!WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &count, nullptr) &&
            GetLastError() != ERROR_TIMEOUT) {
            fail("write to", GetLastError());
            return 0;
        }
        return count;
    }

    // Patience is ignored; the call only flushes the handle's buffered output.
    void finish(std::chrono::milliseconds) override { FlushFileBuffers(handle_); }

    bool failed() const override { return failed_; }
    std::string error() const override { return error_; }

  private:
    void fail(const char* doing, DWORD error)
    {
        failed_ = true;
        error_ = describe(doing, name_, error);
    }

    HANDLE handle_;
    std::string name_;
    bool failed_ = false;
    std::string error_;
};

} // namespace

// Always fails: the path stays empty, the port is null, and the error explains the alternative.
OpenedPort openPseudoTerminal()
{
    OpenedPort opened;
    opened.error = "simulate: Windows has no pseudo-terminals; use --device COMn, one end of a null-modem "
                   "pair (for instance com0com), and connect to the other end";
    return opened;
}

OpenedPort openSimulatorDevice(const std::string& path)
{
    OpenedPort opened;
    opened.path = path;
    // Share mode 0 opens the device exclusively.
    const HANDLE handle = CreateFileA(serial::windowsDevicePath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                      0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        opened.error = describe("open", path, GetLastError());
        return opened;
    }
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    // If the current state cannot be read, the line settings are left as they are and the open
    // still succeeds.
    if (GetCommState(handle, &dcb)) {
        serial::applyLineSettings(dcb); // the receiver's side of the same line
        SetCommState(handle, &dcb);
    }
    // Reads return at once with what is waiting; a write gives up after
    // 50 ms and reports what it wrote.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.WriteTotalTimeoutConstant = 50;
    SetCommTimeouts(handle, &timeouts);
    opened.port = std::make_unique<Win32Port>(handle, path);
    return opened;
}

} // namespace tarvo::sim
