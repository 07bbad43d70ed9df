#include "tests/tarvo/dialog_harness.h"

#include <array>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "receive/log_file.h"
#include "tarvo/resource.h"

namespace tarvo::test {

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return done();
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

namespace {

std::string className(HWND window)
{
    std::array<char, 64> name{};
    GetClassNameA(window, name.data(), static_cast<int>(name.size()));
    return name.data();
}

std::string windowText(HWND window)
{
    std::array<char, 512> text{};
    GetWindowTextA(window, text.data(), static_cast<int>(text.size()));
    return text.data();
}

struct ThreadWindowSearch {
    const char* className;
    HWND owner;
    HWND found;
};

BOOL CALLBACK matchThreadWindow(HWND window, LPARAM lParam)
{
    auto* search = reinterpret_cast<ThreadWindowSearch*>(lParam);
    if (lstrcmpiA(className(window).c_str(), search->className) == 0 && IsWindowVisible(window) &&
        (search->owner == nullptr || GetWindow(window, GW_OWNER) == search->owner)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

HWND findThreadWindow(DWORD threadId, const char* windowClass, HWND owner)
{
    ThreadWindowSearch search{windowClass, owner, nullptr};
    EnumThreadWindows(threadId, &matchThreadWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

BOOL CALLBACK collectStaticText(HWND window, LPARAM lParam)
{
    auto* text = reinterpret_cast<std::string*>(lParam);
    if (lstrcmpiA(className(window).c_str(), "Static") == 0) {
        const std::string own = windowText(window);
        if (!own.empty()) {
            *text = own;
            return FALSE;
        }
    }
    return TRUE;
}

// Posted by settle() to the dialog, marked with its number; the dialog
// ignores it. A hook on the dialog's thread notes the number when a message
// loop there takes it from the queue: every message posted before it has
// been handled by then, as the loop handles one before taking the next.
const UINT settleMark = RegisterWindowMessageA("tarvo.test.settle");
thread_local std::atomic<WPARAM>* marksTaken = nullptr;

LRESULT CALLBACK noteSettleMarks(int code, WPARAM removed, LPARAM lParam)
{
    const auto* message = reinterpret_cast<const MSG*>(lParam);
    if (code == HC_ACTION && removed == PM_REMOVE && message->message == settleMark &&
        marksTaken != nullptr) {
        marksTaken->store(message->wParam);
    }
    return CallNextHookEx(nullptr, code, removed, lParam);
}

} // namespace

RunningDialog::RunningDialog(HINSTANCE instance)
    : dialog_(instance), thread_([this] {
          threadId_ = GetCurrentThreadId();
          marksTaken = &marksTaken_;
          const HHOOK hook =
              SetWindowsHookExA(WH_GETMESSAGE, &noteSettleMarks, nullptr, GetCurrentThreadId());
          result_ = dialog_.run();
          if (hook != nullptr) UnhookWindowsHookEx(hook);
          ended_ = true;
      })
{
    waitUntil(
        [this] {
            if (threadId_ != 0) {
                window_ = findThreadWindow(threadId_, "CtlColorClass", nullptr);
            }
            return window_ != nullptr || ended_;
        },
        20s);
    if (window_ == nullptr) {
        thread_.join();
        throw std::runtime_error("the main dialog did not appear");
    }
    settle(); // WM_INITDIALOG has run once the window is visible; be sure
}

RunningDialog::~RunningDialog()
{
    if (!ended_) {
        PostMessageA(window_, WM_CLOSE, 0, 0);
    }
    thread_.join();
}

bool RunningDialog::click(int id, std::chrono::milliseconds timeout)
{
    DWORD_PTR result = 0;
    return SendMessageTimeoutA(item(id), BM_CLICK, 0, 0, SMTO_NORMAL, static_cast<UINT>(timeout.count()),
                               &result) != 0;
}

void RunningDialog::settle()
{
    // Sent messages are handled before SendMessage returns; posted ones in
    // order, so once the mark posted last is taken, those before it are done.
    const WPARAM mark = ++marksPosted_;
    PostMessageA(window_, settleMark, mark, 0);
    if (!waitUntil([&] { return marksTaken_.load() >= mark || ended_; })) {
        throw std::runtime_error("the dialog's thread took no posted message for 10 s");
    }
}

std::vector<std::string> RunningDialog::portList() const
{
    std::vector<std::string> names;
    const auto count = SendMessageA(item(IDC_PORT), CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        std::array<char, 256> text{};
        if (SendMessageA(item(IDC_PORT), CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0) <
            static_cast<LRESULT>(text.size())) {
            SendMessageA(item(IDC_PORT), CB_GETLBTEXT, static_cast<WPARAM>(i),
                         reinterpret_cast<LPARAM>(text.data()));
        }
        names.emplace_back(text.data());
    }
    return names;
}

int RunningDialog::selectedPort() const
{
    return static_cast<int>(SendMessageA(item(IDC_PORT), CB_GETCURSEL, 0, 0));
}

void RunningDialog::selectPort(int index)
{
    SendMessageA(item(IDC_PORT), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

int RunningDialog::portIndex(const std::string& name) const
{
    const auto names = portList();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::vector<std::string> RunningDialog::trafficList() const
{
    std::vector<std::string> lines;
    const auto count = SendMessageA(item(IDC_TRAFFIC), LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        std::string text(static_cast<std::size_t>(
                             SendMessageA(item(IDC_TRAFFIC), LB_GETTEXTLEN, static_cast<WPARAM>(i), 0)) +
                             1,
                         '\0');
        SendMessageA(item(IDC_TRAFFIC), LB_GETTEXT, static_cast<WPARAM>(i),
                     reinterpret_cast<LPARAM>(text.data()));
        text.resize(std::char_traits<char>::length(text.c_str()));
        lines.push_back(text);
    }
    return lines;
}

void RunningDialog::addTraffic(const std::string& text)
{
    SendMessageA(item(IDC_TRAFFIC), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

std::string RunningDialog::buttonText() const
{
    return windowText(item(IDC_START_STOP));
}

std::optional<INT_PTR> RunningDialog::waitForEnd(std::chrono::milliseconds timeout)
{
    if (!waitUntil([this] { return ended_.load(); }, timeout)) {
        return std::nullopt;
    }
    return result_;
}

std::optional<MessageBoxSeen> dismissMessageBox(DWORD threadId, HWND owner, std::chrono::milliseconds timeout)
{
    HWND box = nullptr;
    if (!waitUntil([&] { return (box = findThreadWindow(threadId, "#32770", owner)) != nullptr; }, timeout)) {
        return std::nullopt;
    }
    MessageBoxSeen seen{windowText(box), {}};
    EnumChildWindows(box, &collectStaticText, reinterpret_cast<LPARAM>(&seen.text));
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    waitUntil([&] { return !IsWindow(box); });
    return seen;
}

FarEnd::FarEnd(const std::string& portName)
{
    const std::string device = "\\\\.\\" + portName;
    handle_ = CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ != INVALID_HANDLE_VALUE) {
        COMMTIMEOUTS timeouts{};
        timeouts.ReadIntervalTimeout = MAXDWORD; // reads return at once
        timeouts.WriteTotalTimeoutConstant = 1000;
        SetCommTimeouts(handle_, &timeouts);
        drain();
    }
}

FarEnd::~FarEnd()
{
    if (handle_ != INVALID_HANDLE_VALUE) {
        CloseHandle(handle_);
    }
}

void FarEnd::send(const std::string& bytes)
{
    DWORD written = 0;
    WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

std::string FarEnd::receive(std::size_t count, std::chrono::milliseconds timeout)
{
    std::string bytes;
    waitUntil(
        [&] {
            std::array<char, 256> chunk{};
            DWORD got = 0;
            if (ReadFile(handle_, chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr) && got > 0) {
                bytes.append(chunk.data(), got);
            }
            return bytes.size() >= count;
        },
        timeout);
    return bytes;
}

void FarEnd::drain()
{
    receive(SIZE_MAX, 100ms);
}

std::string logPath()
{
    std::array<char, MAX_PATH> exe{};
    GetModuleFileNameA(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
    return receive::LogFile::logPathFromExecutable(exe.data());
}

std::optional<std::string> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

void writeFile(const std::string& path, const std::string& contents)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
}

std::string requiredEnv(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        throw std::runtime_error(std::string(name) +
                                 " is not set: run this test through tests/tarvo/run-dialog-tests.sh");
    }
    return value;
}

} // namespace tarvo::test
