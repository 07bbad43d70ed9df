#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvo::fanet {

// The radio's 8-bit text (Windows-1252) as UTF-8. Every byte has its own
// code point: the five codes Windows-1252 leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) become U+0081 and so on, as Windows itself maps them,
// so that utf8ToWindows1252 gives the bytes back exactly. Control
// characters pass unchanged: each output escapes them its own way.
std::string windows1252ToUtf8(std::string_view bytes);
void appendWindows1252AsUtf8(std::string& out, std::string_view bytes);

// The five codes Windows-1252 leaves undefined: 0x81, 0x8D, 0x8F, 0x90, 0x9D.
constexpr bool isUndefinedIn1252(unsigned char byte)
{
    return byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
}

// A byte whose character is a control: C0 (below 0x20), DEL, and the five
// undefined codes, which become the C1 controls U+0081 and so on. A terminal
// may act on any of them.
constexpr bool isControlIn1252(unsigned char byte)
{
    return byte < 0x20 || byte == 0x7F || isUndefinedIn1252(byte);
}

// The inverse: nullopt when the text holds a code point no byte maps to, or
// is not valid UTF-8.
std::optional<std::string> utf8ToWindows1252(std::string_view utf8);

} // namespace tarvo::fanet
