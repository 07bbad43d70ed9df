#include "run/display_output.h"

#include <cerrno>

#include "fanet/text.h"

namespace tarvo::run {

namespace {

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
        } else if (fanet::isControlIn1252(byte)) {
            appendEscape(out, byte); // radio text must not steer the terminal
        } else {
            fanet::appendWindows1252AsUtf8(out, std::string_view(&c, 1)); // the degree sign among them
        }
    }
    return out;
}

void StreamSink::addLine(const display::DisplayLine& line)
{
    if (failed_) return;
    errno = 0;
    if (mode_ == OutputMode::Bytes) {
        std::fwrite(line.view().data(), 1, line.size(), out_);
    } else {
        const std::string text = toTerminalText(line.view());
        std::fwrite(text.data(), 1, text.size(), out_);
    }
    if (std::fputc('\n', out_) == EOF || std::ferror(out_)) {
        failed_ = true;
        error_ = errno;
    }
}

} // namespace tarvo::run
