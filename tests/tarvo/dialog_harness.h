#pragma once

#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tarvo/main_dialog.h"

namespace tarvo::test {

using namespace std::chrono_literals;

// Polls `done` until it holds or `timeout` has passed; returns its last value.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s);

// The real modal dialog, run on a thread of its own as tarvo.exe runs it; the
// test thread plays the user, through messages, as another program would.
class RunningDialog {
  public:
    explicit RunningDialog(HINSTANCE instance);
    ~RunningDialog();
    RunningDialog(const RunningDialog&) = delete;
    RunningDialog& operator=(const RunningDialog&) = delete;

    HWND window() const { return window_; }
    HWND item(int id) const { return GetDlgItem(window_, id); }
    DWORD threadId() const { return threadId_; }

    // Presses a push button (BM_CLICK). True when its handler returned within
    // `timeout`; false while it is still busy, showing a message box.
    bool click(int id, std::chrono::milliseconds timeout = 10s);
    // Returns once every message sent or posted before it has been handled.
    void settle();

    std::vector<std::string> portList() const;
    int selectedPort() const;
    void selectPort(int index);
    int portIndex(const std::string& name) const;

    std::vector<std::string> trafficList() const;
    void addTraffic(const std::string& text);
    std::string buttonText() const;

    // The dialog's result once it has ended within `timeout`.
    std::optional<INT_PTR> waitForEnd(std::chrono::milliseconds timeout = 10s);
    // Valid after the dialog has ended.
    const MainDialog& dialog() const { return dialog_; }

  private:
    MainDialog dialog_;
    std::atomic<DWORD> threadId_{0};
    std::atomic<bool> ended_{false};
    WPARAM marksPosted_ = 0;
    std::atomic<WPARAM> marksTaken_{0}; // see settle()
    INT_PTR result_ = 0;
    HWND window_ = nullptr;
    std::thread thread_;
};

// A message box that the dialog shows: found, read and dismissed like a user.
struct MessageBoxSeen {
    std::string title;
    std::string text;
};
// Waits for a message box owned by `owner`, reads it and presses its OK.
std::optional<MessageBoxSeen> dismissMessageBox(DWORD threadId, HWND owner,
                                                std::chrono::milliseconds timeout = 10s);

// The far end of the null-modem cable behind the dialog's port: what the
// receiver would see and send.
class FarEnd {
  public:
    explicit FarEnd(const std::string& portName);
    ~FarEnd();
    FarEnd(const FarEnd&) = delete;
    FarEnd& operator=(const FarEnd&) = delete;

    bool isOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
    void send(const std::string& bytes);
    // Everything that arrives until `count` bytes are in or `timeout` passed.
    std::string receive(std::size_t count, std::chrono::milliseconds timeout = 5s);
    // Throws away whatever has arrived so far.
    void drain();

  private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// Whole-file helpers for the log file beside the test executable.
std::string logPath();
std::optional<std::string> readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& contents);

// The port names the test script mapped, from the environment.
std::string requiredEnv(const char* name);

} // namespace tarvo::test
