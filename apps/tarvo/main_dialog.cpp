#include "tarvo/main_dialog.h"

#include <array>

#include "tarvo/message_box_reporter.h"
#include "tarvo/resource.h"

namespace tarvo {

namespace {
constexpr UINT_PTR pollTimer = 0;
constexpr UINT pollPeriodMs = 100;
// "COM32" and its terminator: the longest name the port list holds.
constexpr std::size_t portNameCapacity = 6;
} // namespace

INT_PTR MainDialog::run()
{
    return DialogBoxParamA(instance_, MAKEINTRESOURCEA(IDD_MAIN), nullptr, &MainDialog::dialogProc,
                           reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK MainDialog::dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        auto* dialog = reinterpret_cast<MainDialog*>(lParam);
        SetWindowLongPtrA(window, DWLP_USER, lParam);
        dialog->window_ = window;
        return dialog->handleMessage(message, wParam);
    }
    // Messages before WM_INITDIALOG (WM_SETFONT and the like) find no dialog yet.
    auto* dialog = reinterpret_cast<MainDialog*>(GetWindowLongPtrA(window, DWLP_USER));
    if (dialog == nullptr) {
        return FALSE;
    }
    return dialog->handleMessage(message, wParam);
}

INT_PTR MainDialog::handleMessage(UINT message, WPARAM wParam)
{
    switch (message) {
    case WM_INITDIALOG:
        onInitDialog();
        return FALSE; // no keyboard focus placed
    case WM_COMMAND:
        // Only the command id counts; notification code and sender do not.
        switch (LOWORD(wParam)) {
        case IDCANCEL:
            // Close and Escape take the same road as the close box.
            SendMessageA(window_, WM_CLOSE, 0, 0);
            return TRUE;
        case IDC_START_STOP:
            onStartStop();
            return TRUE;
        case IDC_CLEAR:
            onClear();
            return TRUE;
        default:
            return FALSE; // IDOK among them: no push button is the default
        }
    case WM_TIMER:
        onTimer();
        return TRUE;
    case WM_CLOSE:
        onClose();
        return TRUE;
    default:
        return FALSE;
    }
}

void MainDialog::onInitDialog()
{
    for (const std::string& name : serial::probePorts()) {
        SendDlgItemMessageA(window_, IDC_PORT, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    }
    SendDlgItemMessageA(window_, IDC_PORT, CB_SETCURSEL, 0, 0);
    assembler_.log().pathFor(instance_);
}

void MainDialog::onStartStop()
{
    if (link_.isOpen()) {
        stopLogging();
    } else {
        startLogging();
    }
}

void MainDialog::startLogging()
{
    MessageBoxReporter reporter{window_};
    const LRESULT selected = SendDlgItemMessageA(window_, IDC_PORT, CB_GETCURSEL, 0, 0);
    // The entries all come from serial::probePorts, but the length is checked before
    // the copy all the same: CB_GETLBTEXT takes no buffer size.
    const LRESULT length = selected == CB_ERR ? CB_ERR
                                              : SendDlgItemMessageA(window_, IDC_PORT, CB_GETLBTEXTLEN,
                                                                    static_cast<WPARAM>(selected), 0);
    if (length == CB_ERR || length <= 0 || length >= static_cast<LRESULT>(portNameCapacity)) {
        reporter.report(noPortSelected, {}); // the user's doing: no system reason
        return;
    }
    std::array<char, portNameCapacity> name{};
    SendDlgItemMessageA(window_, IDC_PORT, CB_GETLBTEXT, static_cast<WPARAM>(selected),
                        reinterpret_cast<LPARAM>(name.data()));

    if (!link_.open(name.data(), reporter)) {
        return; // the reporter has told the user why; nothing else changes
    }
    link_.sendEnableCommand();
    assembler_.log().truncate();
    SetDlgItemTextA(window_, IDC_START_STOP, "Stop logging");
    SendDlgItemMessageA(window_, IDC_TRAFFIC, LB_RESETCONTENT, 0, 0);
    SetTimer(window_, pollTimer, pollPeriodMs, nullptr);
}

void MainDialog::stopLogging()
{
    // The line assembler keeps an unfinished line: the next run continues it.
    link_.close();
    // Lines the log could not take yet get one more try; the next start
    // empties the log and forgets them.
    assembler_.log().retryKept();
    KillTimer(window_, pollTimer);
    SetDlgItemTextA(window_, IDC_START_STOP, "Start logging");
}

void MainDialog::onClear()
{
    SendDlgItemMessageA(window_, IDC_TRAFFIC, LB_RESETCONTENT, 0, 0);
}

void MainDialog::onTimer()
{
    if (link_.isOpen()) {
        assembler_.receiveTick(link_);
    }
}

void MainDialog::onClose()
{
    if (link_.isOpen()) {
        link_.close();
    }
    assembler_.log().retryKept();
    KillTimer(window_, pollTimer);
    EndDialog(window_, 0);
}

void MainDialog::addLine(const display::DisplayLine& line)
{
    SendDlgItemMessageA(window_, IDC_TRAFFIC, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
}

} // namespace tarvo
