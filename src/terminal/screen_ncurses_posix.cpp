#include "terminal/screen.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include <langinfo.h>
#include <unistd.h>

// Last: curses.h defines macros (move, erase, refresh...) that would clash
// with names in the headers above.
#include <curses.h>

namespace tarvo::terminal {

namespace {

constexpr short helpPair = 1;

// ncurses draws only what changed between two frames, finds the size and
// follows SIGWINCH itself, and endwin() undoes every mode it set: that is
// why it sits behind this seam instead of hand-written escape sequences.
class NcursesScreen final : public Screen {
  public:
    NcursesScreen(SCREEN* screen, std::FILE* input, std::string oldLocale, bool utf8)
        : screen_(screen), input_(input), oldLocale_(std::move(oldLocale)), utf8_(utf8)
    {
        set_term(screen_);
        cbreak(); // Ctrl-C stays a signal: the run's own handler ends it cleanly
        noecho();
        nonl();
        keypad(stdscr, TRUE);
        nodelay(stdscr, TRUE);
        curs_set(0);
        if (has_colors()) {
            start_color();
            use_default_colors();
            init_pair(helpPair, COLOR_WHITE, COLOR_RED);
            colours_ = true;
        }
    }

    ~NcursesScreen() override
    {
        endwin(); // back to the main screen, cursor visible, modes restored
        delscreen(screen_);
        if (input_ != nullptr) std::fclose(input_);
        std::setlocale(LC_CTYPE, oldLocale_.c_str());
    }

    NcursesScreen(const NcursesScreen&) = delete;
    NcursesScreen& operator=(const NcursesScreen&) = delete;

    Size size() const override
    {
        int rows = 0;
        int cols = 0;
        getmaxyx(stdscr, rows, cols);
        return {rows, cols};
    }

    void draw(const std::vector<Line>& lines) override
    {
        const Size now = size();
        werase(stdscr);
        for (int row = 0; row < now.rows && static_cast<std::size_t>(row) < lines.size(); ++row) {
            std::size_t left = static_cast<std::size_t>(now.cols);
            wmove(stdscr, row, 0);
            for (const Span& span : lines[static_cast<std::size_t>(row)]) {
                if (left == 0) break;
                const std::string_view text = cutToWidth(span.text, left);
                left -= displayWidth(text);
                wattrset(stdscr, attributes(span.attr));
                const std::string shown = utf8_ ? std::string(text) : ascii(text);
                // The bottom-right cell cannot take the cursor past it: ERR
                // there is expected and harmless.
                waddnstr(stdscr, shown.c_str(), static_cast<int>(shown.size()));
            }
        }
        wattrset(stdscr, A_NORMAL);
        wrefresh(stdscr);
    }

    Input poll() override
    {
        for (;;) {
            const int key = wgetch(stdscr);
            switch (key) {
            case ERR:
                return Input::None;
            case KEY_RESIZE:
                return Input::Resized;
            case 'q':
            case 'Q':
                return Input::Quit;
            case 'a':
            case 'A':
                return Input::Acknowledge;
            default:
                break; // other keys do nothing
            }
        }
    }

  private:
    attr_t attributes(Attr attr) const
    {
        switch (attr) {
        case Attr::Title:
            return A_BOLD;
        case Attr::Header:
            return A_REVERSE;
        case Attr::Help:
            return colours_ ? (COLOR_PAIR(helpPair) | A_BOLD) : (A_REVERSE | A_BOLD);
        case Attr::Dim:
            return A_DIM;
        case Attr::Normal:
            break;
        }
        return A_NORMAL;
    }

    // A terminal that is not UTF-8 gets '?' for every character beyond ASCII.
    static std::string ascii(std::string_view utf8)
    {
        std::string out;
        for (const char c : utf8) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x80)
                out += c;
            else if ((byte & 0xC0) != 0x80)
                out += '?';
        }
        return out;
    }

    SCREEN* screen_;
    std::FILE* input_;
    std::string oldLocale_;
    bool utf8_;
    bool colours_ = false;
};

} // namespace

std::unique_ptr<Screen> openScreen(std::string& error)
{
    if (isatty(STDOUT_FILENO) == 0) {
        error = "the table needs a terminal on standard output";
        return nullptr;
    }
    // Keys come from the terminal itself, so that a source reading standard
    // input is not robbed of its bytes.
    std::FILE* input = std::fopen("/dev/tty", "r");
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    std::string oldLocale = current != nullptr ? current : "C";
    std::setlocale(LC_CTYPE, "");
    const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    SCREEN* screen = newterm(nullptr, stdout, input != nullptr ? input : stdin);
    if (screen == nullptr) {
        if (input != nullptr) std::fclose(input);
        std::setlocale(LC_CTYPE, oldLocale.c_str());
        const char* term = std::getenv("TERM");
        error = std::string("cannot use the terminal type '") + (term != nullptr ? term : "") + "'";
        return nullptr;
    }
    return std::make_unique<NcursesScreen>(screen, input, std::move(oldLocale), utf8);
}

} // namespace tarvo::terminal
