// Reads the running Tarvo window from outside, for the end-to-end test:
//   window_probe center ID   screen position of the middle of control ID
//   window_probe text ID     the text of control ID
//   window_probe ports       the port list, one name a line, "*" before the
//                            selected one
//   window_probe traffic     the traffic list, one entry a line, as the
//                            window's 8-bit text
// Exit code 1 when no Tarvo window is found. Cross-process reads use the wide
// messages: the 8-bit ones come back as UTF-16 between processes under Wine.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tarvo/resource.h"

namespace {

std::string toWindowText(const std::wstring& wide)
{
    if (wide.empty()) {
        return {};
    }
    const int size = WideCharToMultiByte(1252, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(1252, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size, nullptr,
                        nullptr);
    return text;
}

void printLine(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

std::wstring itemText(HWND control, UINT lengthMessage, UINT textMessage, WPARAM index)
{
    const LRESULT length = SendMessageW(control, lengthMessage, index, 0);
    if (length < 0) {
        return {};
    }
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    SendMessageW(control, textMessage, index, reinterpret_cast<LPARAM>(text.data()));
    text.resize(std::wcslen(text.c_str()));
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    _setmode(_fileno(stdout), _O_BINARY);
    if (argc < 2) {
        std::fputs("usage: window_probe center ID | text ID | ports | traffic\n", stderr);
        return 2;
    }
    HWND window = FindWindowA("CtlColorClass", "Tarvo");
    if (window == nullptr) {
        std::fputs("window_probe: no Tarvo window\n", stderr);
        return 1;
    }
    const std::string command = argv[1];
    const int id = argc > 2 ? std::atoi(argv[2]) : 0;

    if (command == "center") {
        RECT rect{};
        GetWindowRect(GetDlgItem(window, id), &rect);
        std::printf("%ld %ld\n", (rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    } else if (command == "text") {
        wchar_t text[256]{};
        GetWindowTextW(GetDlgItem(window, id), text, 256);
        printLine(toWindowText(text));
    } else if (command == "ports") {
        HWND ports = GetDlgItem(window, IDC_PORT);
        const LRESULT count = SendMessageW(ports, CB_GETCOUNT, 0, 0);
        const LRESULT selected = SendMessageW(ports, CB_GETCURSEL, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            std::string line(i == selected ? 1 : 0, '*');
            line.append(toWindowText(itemText(ports, CB_GETLBTEXTLEN, CB_GETLBTEXT, static_cast<WPARAM>(i))));
            printLine(line);
        }
    } else if (command == "traffic") {
        HWND traffic = GetDlgItem(window, IDC_TRAFFIC);
        const LRESULT count = SendMessageW(traffic, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            printLine(toWindowText(itemText(traffic, LB_GETTEXTLEN, LB_GETTEXT, static_cast<WPARAM>(i))));
        }
    } else {
        std::fprintf(stderr, "window_probe: unknown command %s\n", command.c_str());
        return 2;
    }
    return 0;
}
