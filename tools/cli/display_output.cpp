/*
 * Turns a Windows-1252 display line into terminal text and writes it to a stream followed by LF.
 * In Text mode, toTerminalText doubles backslashes and writes control bytes, DEL and the five
 * undefined codes as \xHH escapes; it converts every other byte to UTF-8. In Bytes mode,
 * StreamSink writes the line unchanged. A failed write sets failed_, and lines_ counts every line,
 * whether or not it was written.
 */
#include "tools/cli/display_output.h"

#include "fanet/text.h"

namespace tarvo::cli {

namespace {

// The five codes Windows-1252 leaves undefined: shown as escapes here.
bool undefinedIn1252(unsigned char byte)
{
    return byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
}

// Writes the high nibble, then the low nibble, as upper-case hex: 0x1B gives "\x1B" and 0x9D gives
// "\x9D".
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
        // A literal backslash is doubled so that it can never be mistaken for the start of one of
        // the \xHH escapes written below.
        if (byte == '\\') {
            out += "\\\\";
        } else if (byte < 0x20 || byte == 0x7F) {
            appendEscape(out, byte); // radio text must not steer the terminal
        } else if (undefinedIn1252(byte)) {
            appendEscape(out, byte);
        } else {
            fanet::appendWindows1252AsUtf8(out, std::string_view(&c, 1)); // the degree sign among them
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
    // ferror also reports a failure left by the fwrite above, because the stream's error indicator
    // stays set; once failed_ is set, it is never cleared here.
    if (std::fputc('\n', out_) == EOF || std::ferror(out_)) failed_ = true;
    ++lines_;
}

} // namespace tarvo::cli
