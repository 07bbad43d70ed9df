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
    // Control bytes are replaced before the conversion, which would keep them.
    std::string cleaned(bytes);
    for (char& c : cleaned)
        if (fanet::isControlIn1252(static_cast<unsigned char>(c))) c = '?';
    return fanet::windows1252ToUtf8(cleaned);
}

} // namespace tarvo::terminal
