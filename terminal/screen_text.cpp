#include "terminal/screen_text.h"

#include "fanet/text.h"

namespace tarvo::terminal {

namespace {

bool isContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

} // namespace

std::size_t displayWidth(std::string_view utf8)
{
    std::size_t width = 0;
    for (const char c : utf8)
        if (!isContinuation(static_cast<unsigned char>(c))) ++width;
    return width;
}

std::string_view cutToWidth(std::string_view utf8, std::size_t columns)
{
    std::size_t width = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (isContinuation(static_cast<unsigned char>(utf8[i]))) continue;
        if (width == columns) return utf8.substr(0, i);
        ++width;
    }
    return utf8;
}

std::string safeRadioText(std::string_view bytes)
{
    // Control bytes are replaced before the conversion: C0 and DEL are
    // bytes below 0x20 and 0x7F; the C1 codes that Windows-1252 leaves
    // undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) would become U+0081 and so on.
    std::string cleaned(bytes);
    for (char& c : cleaned) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 ||
            byte == 0x9D)
            c = '?';
    }
    return fanet::windows1252ToUtf8(cleaned);
}

} // namespace tarvo::terminal
