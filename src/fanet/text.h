#pragma once

#include <cstddef>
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

// One UTF-8 character: its code point and its length in bytes.
struct Utf8Char {
    char32_t code = 0;
    std::size_t length = 0; // 0: no well-formed character there
};

// The character at the start of `text`; length 0 when there is no
// well-formed one there (a stray or cut-short byte, an overlong form, a
// surrogate, past U+10FFFF). The one UTF-8 decoder: inline, as the JSON
// readers and the XML writer call it for every character.
constexpr Utf8Char firstUtf8Char(std::string_view text)
{
    if (text.empty()) return {};
    const auto b0 = static_cast<unsigned char>(text[0]);
    if (b0 < 0x80) return {b0, 1};
    std::size_t length = 0;
    char32_t code = 0;
    char32_t least = 0;
    if ((b0 & 0xE0) == 0xC0) {
        length = 2;
        code = b0 & 0x1Fu;
        least = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3;
        code = b0 & 0x0Fu;
        least = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4;
        code = b0 & 0x07u;
        least = 0x10000;
    } else {
        return {};
    }
    if (length > text.size()) return {};
    for (std::size_t k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(text[k]);
        if ((b & 0xC0) != 0x80) return {};
        code = (code << 6) | (b & 0x3Fu);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {};
    return {code, length};
}

} // namespace tarvo::fanet
