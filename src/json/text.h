#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The primitives of JSON text every writer of the program shares, so that a
// string or a number is the same bytes wherever it is written.
namespace tarvo::json {

// Appends `text` as a JSON string, quotes included: '"' and '\' escaped,
// control characters below 0x20 as \b \t \n \f \r or \u00XX (upper-case
// hex); every other byte, DEL and bytes that are not UTF-8 included, as it
// is. Callers convert radio text to UTF-8 first.
void appendString(std::string& out, std::string_view text);

// True when appendString would write `text` unchanged between its quotes.
bool needsNoEscape(std::string_view text);

// The most formatNumber writes, with room for its four-byte copies.
inline constexpr std::size_t numberRoom = 32;

// `value` rounded to 6 decimal places, without trailing zeros or a point
// when none remain ("441", "196.875", "-2.3", "47.182199"), written to `out`
// (at least numberRoom characters); returns the length. Not finite: "null".
std::size_t formatNumber(double value, char* out);
void appendNumber(std::string& out, double value);

// Escapes DEL and the C1 controls (UTF-8 C2 80..C2 9F) in a JSON text, which
// JSON allows raw but a terminal may act on, as \u00XX; `out` is replaced.
void escapeTerminalControls(std::string_view json, std::string& out);

} // namespace tarvo::json
