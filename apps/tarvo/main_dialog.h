#pragma once

#include <windows.h>

#include "display/display_line.h"
#include "display/display_observer.h"
#include "receive/line_assembler.h"
#include "serial/open_failure.h"
#include "serial/serial_link.h"

namespace tarvo {

// Shown when "Start logging" is pressed while the port list has no selected
// entry (it is empty, or text was typed into its field).
inline constexpr serial::OpenFailure noPortSelected{
    "No Port Selected",
    "No COM port is selected.\nChoose a port in the COM-Port list, then press Start logging.\n"
    "If the list is empty, connect the receiver and start Tarvo again."};

// The program's window: the modal dialog IDD_MAIN with the port list, the
// logging buttons and the traffic list. Owns the serial link and the receive
// loop. Logging runs exactly while the serial link holds an open port; then
// timer 0 polls the port every 100 ms. Everything runs on the thread that
// calls run().
class MainDialog final : public display::DisplaySink {
  public:
    // The assembler's one observer: each line's display line comes to
    // addLine, after the log has the line.
    explicit MainDialog(HINSTANCE instance) : instance_(instance) { assembler_.addObserver(shown_); }
    MainDialog(const MainDialog&) = delete;
    MainDialog& operator=(const MainDialog&) = delete;

    // Runs the dialog modally, without an owner window. Returns 0 after
    // Close, -1 when the dialog cannot be created. The window class
    // "CtlColorClass" must be registered.
    INT_PTR run();

    // The dialog procedure: keeps the MainDialog that run() passed in
    // WM_INITDIALOG with the window and dispatches to its handlers. TRUE for
    // the messages it handles, FALSE for the rest.
    static INT_PTR CALLBACK dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // The decoded line becomes the last entry of the traffic list. The list
    // is neither scrolled nor is anything selected: the view stays where the
    // user left it.
    void addLine(const display::DisplayLine& line) override;

    bool isLogging() const { return link_.isOpen(); }
    // How many bytes of a line not yet complete the dialog holds: lets a test
    // know that bytes sent have been taken off the port.
    std::size_t unfinishedLineLength() const { return assembler_.writePos(); }

  private:
    INT_PTR handleMessage(UINT message, WPARAM wParam);
    void onInitDialog();
    void onStartStop();
    void startLogging();
    void stopLogging();
    void onClear();
    void onTimer();
    void onClose();

    HINSTANCE instance_;
    HWND window_ = nullptr;
    serial::SerialLink link_;
    receive::LineAssembler assembler_;
    display::DisplayObserver shown_{*this};
};

} // namespace tarvo
