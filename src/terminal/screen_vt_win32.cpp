#include "terminal/screen.h"

#include <windows.h>

#include <string>

namespace tarvo::terminal {

namespace {

// The console of Windows 10 and later understands the same virtual-terminal
// sequences as an xterm once ENABLE_VIRTUAL_TERMINAL_PROCESSING is on; no
// curses library is needed. Each frame is written whole in one WriteFile.
class VtScreen final : public Screen {
  public:
    VtScreen(HANDLE out, DWORD outMode, HANDLE in, DWORD inMode, UINT codePage)
        : out_(out), outMode_(outMode), in_(in), inMode_(inMode), codePage_(codePage)
    {
        // Alternate screen, cursor hidden.
        write("\x1b[?1049h\x1b[?25l");
        last_ = size();
    }

    ~VtScreen() override
    {
        // Colours off, cursor shown, main screen back, then the modes and
        // code page the console had.
        write("\x1b[0m\x1b[?25h\x1b[?1049l");
        SetConsoleMode(out_, outMode_);
        if (in_ != INVALID_HANDLE_VALUE) {
            SetConsoleMode(in_, inMode_);
            CloseHandle(in_);
        }
        SetConsoleOutputCP(codePage_);
    }

    VtScreen(const VtScreen&) = delete;
    VtScreen& operator=(const VtScreen&) = delete;

    Size size() const override
    {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        if (!GetConsoleScreenBufferInfo(out_, &info)) return {24, 80};
        return {info.srWindow.Bottom - info.srWindow.Top + 1, info.srWindow.Right - info.srWindow.Left + 1};
    }

    void draw(const std::vector<Line>& lines) override
    {
        const Size now = size();
        last_ = now;
        std::string frame = "\x1b[H";
        for (int row = 0; row < now.rows; ++row) {
            frame += "\x1b[";
            frame += std::to_string(row + 1);
            frame += ";1H";
            std::size_t left = static_cast<std::size_t>(now.cols);
            if (static_cast<std::size_t>(row) < lines.size()) {
                for (const Span& span : lines[static_cast<std::size_t>(row)]) {
                    if (left == 0) break;
                    const std::string_view text = cutToWidth(span.text, left);
                    left -= displayWidth(text);
                    frame += sgr(span.attr);
                    frame += text;
                }
            }
            frame += "\x1b[0m";
            // Erasing the rest of a full row would be harmless, but writing
            // into the last column of the last row must not scroll: the
            // console's DISABLE_NEWLINE_AUTO_RETURN keeps the cursor there.
            if (left > 0) frame += "\x1b[K";
        }
        write(frame);
    }

    Input poll() override
    {
        if (size() != last_) return Input::Resized;
        if (in_ == INVALID_HANDLE_VALUE) return Input::None;
        for (;;) {
            DWORD waiting = 0;
            if (!GetNumberOfConsoleInputEvents(in_, &waiting) || waiting == 0) return Input::None;
            INPUT_RECORD record{};
            DWORD read = 0;
            if (!ReadConsoleInputW(in_, &record, 1, &read) || read == 0) return Input::None;
            if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) return Input::Resized;
            if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
            switch (record.Event.KeyEvent.uChar.UnicodeChar) {
            case L'q':
            case L'Q':
                return Input::Quit;
            case L'a':
            case L'A':
                return Input::Acknowledge;
            default:
                break;
            }
        }
    }

  private:
    static const char* sgr(Attr attr)
    {
        switch (attr) {
        case Attr::Title:
            return "\x1b[0;1m";
        case Attr::Header:
            return "\x1b[0;7m";
        case Attr::Help:
            return "\x1b[0;1;97;41m";
        case Attr::Dim:
            return "\x1b[0;2m";
        case Attr::Normal:
            break;
        }
        return "\x1b[0m";
    }

    void write(std::string_view bytes)
    {
        DWORD written = 0;
        WriteFile(out_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    }

    HANDLE out_;
    DWORD outMode_;
    HANDLE in_;
    DWORD inMode_;
    UINT codePage_;
    Size last_;
};

} // namespace

std::unique_ptr<Screen> openScreen(std::string& error)
{
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD outMode = 0;
    if (out == INVALID_HANDLE_VALUE || !GetConsoleMode(out, &outMode)) {
        error = "the table needs a console on standard output";
        return nullptr;
    }
    if (!SetConsoleMode(out, outMode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING |
                                 DISABLE_NEWLINE_AUTO_RETURN)) {
        error = "this console does not understand virtual-terminal sequences (Windows 10 or later needed)";
        return nullptr;
    }
    // Keys and size changes as input records; Ctrl-C stays a console event,
    // which the run's own handler turns into a clean stop.
    HANDLE in = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD inMode = 0;
    if (in != INVALID_HANDLE_VALUE && GetConsoleMode(in, &inMode))
        SetConsoleMode(in, ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT);
    const UINT codePage = GetConsoleOutputCP();
    SetConsoleOutputCP(CP_UTF8);
    return std::make_unique<VtScreen>(out, outMode, in, inMode, codePage);
}

} // namespace tarvo::terminal
