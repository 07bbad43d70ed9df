#include "tools/cli/display_output.h"

#include <array>

namespace tarvo::cli {

namespace {

// Unicode code points of Windows-1252's 0x80..0x9F; 0 marks the five codes
// it leaves undefined.
constexpr std::array<char32_t, 32> cp1252High{0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                              0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                              0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                              0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void appendEscape(std::string& out, unsigned char byte)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    out += "\\x";
    out += hex[byte >> 4];
    out += hex[byte & 0xF];
}

} // namespace

std::string toTerminalText(std::string_view windows1252)
{
    std::string out;
    out.reserve(windows1252.size() + 16);
    for (const char c : windows1252) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\\') {
            out += "\\\\";
        } else if (byte < 0x20 || byte == 0x7F) {
            appendEscape(out, byte); // radio text must not steer the terminal
        } else if (byte < 0x80) {
            out += c;
        } else if (byte < 0xA0) {
            const char32_t cp = cp1252High[byte - 0x80];
            if (cp == 0)
                appendEscape(out, byte);
            else
                appendUtf8(out, cp);
        } else {
            appendUtf8(out, byte); // 0xA0..0xFF are Latin-1, the degree sign among them
        }
    }
    return out;
}

void StreamSink::addLine(const DisplayLine& line)
{
    if (mode_ == OutputMode::Bytes) {
        std::fwrite(line.view().data(), 1, line.size(), out_);
    } else {
        const std::string text = toTerminalText(line.view());
        std::fwrite(text.data(), 1, text.size(), out_);
    }
    if (std::fputc('\n', out_) == EOF || std::ferror(out_)) failed_ = true;
    ++lines_;
}

} // namespace tarvo::cli
