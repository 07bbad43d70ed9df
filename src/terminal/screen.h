#pragma once

#include <memory>
#include <string>
#include <vector>

#include "terminal/screen_text.h"

// The one seam to a real terminal: ncurses on Linux and macOS
// (screen_ncurses_posix.cpp), virtual-terminal sequences on the console of
// Windows 10 and later (screen_vt_win32.cpp). Everything else about a
// full-screen view is portable and tested without a terminal.
namespace tarvo::terminal {

struct Size {
    int rows = 0;
    int cols = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

enum class Input {
    None,        // nothing waiting
    Resized,     // the terminal changed its size: draw again
    Quit,        // q
    Acknowledge, // a: the top call for help has been seen
};

class Screen {
  public:
    virtual ~Screen() = default;
    virtual Size size() const = 0;
    // Shows `lines` from the top, each cut at the width, the rest blank.
    virtual void draw(const std::vector<Line>& lines) = 0;
    // The next key or resize, without waiting.
    virtual Input poll() = 0;
};

// Takes the terminal of standard output over (alternate screen, cursor
// hidden, keys unechoed) until the screen is destroyed, which leaves the
// terminal as it was. nullptr with the reason in `error` when standard
// output is not a terminal.
std::unique_ptr<Screen> openScreen(std::string& error);

} // namespace tarvo::terminal
