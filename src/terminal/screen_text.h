#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What a full-screen view draws: lines of spans, each span UTF-8 text of
// printable characters with one look. Portable; the screen seam
// (terminal/screen.h) puts it on a real terminal.
namespace tarvo::terminal {

enum class Attr : std::uint8_t {
    Normal,
    Title,  // the top line
    Header, // column headings
    Help,   // a call for help: never to be missed
    Dim,    // the status line
};

struct Span {
    std::string text; // UTF-8, no control characters
    Attr attr = Attr::Normal;
};

using Line = std::vector<Span>;

// Columns that UTF-8 text takes: one per code point (the radio's
// Windows-1252 characters and everything the layout writes are narrow).
std::size_t displayWidth(std::string_view utf8);

// The longest start of `utf8` that takes at most `columns`, cut between
// characters.
std::string_view cutToWidth(std::string_view utf8, std::size_t columns);

// Radio text (raw Windows-1252 bytes) made safe for a terminal: UTF-8 with
// every control character (C0, DEL, C1, including the five undefined
// Windows-1252 codes) replaced by '?', so nothing from the air can move the
// cursor, change colours or talk to the terminal.
std::string safeRadioText(std::string_view bytes);

} // namespace tarvo::terminal
