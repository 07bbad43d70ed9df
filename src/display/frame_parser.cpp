#include "display/frame_parser.h"

#include <algorithm>

namespace tarvo::display {

namespace {

constexpr std::string_view framePrefix = "#FNF ";
constexpr int headerFields = 6;

bool isSeparator(char c)
{
    return c == ',' || c == '\n';
}

// Digit value of a hex digit; any other character counts with its own code.
std::uint32_t digitValue(unsigned char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10u;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10u;
    return c;
}

// The first four characters of a field, stopping early at a NUL.
std::array<char, 5> fieldPrefix(std::string_view field)
{
    std::array<char, 5> text{};
    for (std::size_t i = 0; i < 4 && i < field.size() && field[i] != '\0'; ++i)
        text[i] = field[i];
    return text;
}

} // namespace

std::uint32_t hexValue(std::string_view text, std::uint8_t maxDigits)
{
    std::uint32_t value = 0;
    const std::size_t n = std::min<std::size_t>(maxDigits, text.size());
    for (std::size_t i = 0; i < n && text[i] != '\0'; ++i)
        value = (value << 4) | digitValue(static_cast<unsigned char>(text[i]));
    return value;
}

std::int32_t position24(std::string_view text)
{
    auto byteAt = [&](std::size_t offset) {
        return offset < text.size() ? hexValue(text.substr(offset), 2) : 0u;
    };
    // A "byte" of non-hex characters may reach 0xFFF and overlap its
    // neighbour; the receiver's rule keeps such bits above bit 23 unless the
    // sign bit is set. At most 0xFFF << 16, so the value fits.
    const std::uint32_t v = (byteAt(4) << 16) | (byteAt(2) << 8) | byteAt(0);
    if (v & 0x800000u) return static_cast<std::int32_t>(v & 0x7FFFFFu) - 0x800000;
    return static_cast<std::int32_t>(v);
}

std::optional<FrameHeader> parseFrameHeader(const receive::ReceivedLine& line)
{
    const std::string_view text = line.view();
    if (!text.starts_with(framePrefix)) return std::nullopt;

    FrameHeader header;
    std::size_t fieldStart = framePrefix.size();
    int separators = 0;
    for (std::size_t pos = fieldStart; pos < text.size(); ++pos) {
        if (!isSeparator(text[pos])) continue;
        const std::string_view field = text.substr(fieldStart, pos - fieldStart);
        switch (++separators) {
        case 1:
            header.manufacturer = fieldPrefix(field);
            break;
        case 2:
            header.deviceId = fieldPrefix(field);
            break;
        case 5:
            header.frameType = static_cast<std::uint8_t>(hexValue(field, 2));
            break;
        case headerFields:
            header.payloadLength = static_cast<std::uint8_t>(hexValue(field, 2));
            header.payloadText = text.substr(pos + 1);
            return header;
        default:
            break; // broadcast flag and signature are not shown
        }
        fieldStart = pos + 1;
    }
    return std::nullopt;
}

std::uint32_t payloadByte(const FrameHeader& header, std::size_t k)
{
    const std::size_t offset = 2 * k;
    if (offset >= header.payloadText.size()) return 0;
    return hexValue(header.payloadText.substr(offset), 2);
}

} // namespace tarvo::display
