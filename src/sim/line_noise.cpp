/*
 * Damages one frame line, given with its trailing LF, in one of ten ways drawn at random, so a
 * receiver's line parser meets overlong lines, stray control bytes, a bad prefix or length field,
 * bad payload characters, junk before or instead of the frame, and lines cut short. Only the
 * wrong-length case reads the line's fields, through payloadStart.
 */
#include "sim/line_noise.h"

#include <cstddef>
#include <string_view>

namespace tarvo::sim {
namespace {

constexpr std::string_view hexDigits = "0123456789ABCDEF";

// Where the payload begins: after the sixth comma; npos if there is none.
std::size_t payloadStart(const std::string& line)
{
    // The position just past the sixth comma; a line with fewer commas gives npos.
    std::size_t pos = 0;
    for (int n = 0; n < 6; ++n) {
        pos = line.find(',', pos);
        if (pos == std::string::npos) return pos;
        ++pos;
    }
    return pos;
}

std::size_t randomIndex(std::size_t from, std::size_t to, Random& random)
{
    // An index in [from, to), or from itself when the range is empty.
    return to <= from ? from : from + static_cast<std::size_t>(random.below(to - from));
}

std::string withWrongLength(std::string line, Random& random)
{
    const std::size_t payload = payloadStart(line);
    if (payload == std::string::npos) return line;
    // The field before the payload runs from the fifth comma to the sixth and is read as hex: "1A"
    // (26) moved by 1 to 3 becomes 23..29, written "17".."1D".
    const std::size_t field = line.rfind(',', payload - 2) + 1;
    const std::size_t fieldLength = payload - 1 - field;
    unsigned length = 0;
    for (std::size_t i = field; i < field + fieldLength; ++i)
        length = length * 16 + static_cast<unsigned>(hexDigits.find(line[i]));
    const unsigned offset = static_cast<unsigned>(1 + random.below(3));
    // Masked to a byte, so 1 minus 3 wraps to 254, written "FE".
    length = (random.chance(0.5) ? length + offset : length - offset) & 0xFF;
    std::string digits;
    // No leading zero below 16.
    if (length >= 16) digits.push_back(hexDigits[length >> 4]);
    digits.push_back(hexDigits[length & 0xF]);
    return line.replace(field, fieldLength, digits);
}

} // namespace

std::string damagedLine(const std::string& frameLine, Random& random)
{
    std::string line = frameLine;
    // The index of the trailing LF, so insertions made before it stay inside the line.
    const std::size_t body = line.empty() ? 0 : line.size() - 1; // without the LF
    switch (random.below(10)) {
    case 0: { // overlong: the receiver's line buffer gives up at 256 bytes
        line.pop_back();
        while (line.size() < 300)
            line += "0123456789ABCDEF";
        line.push_back('\n');
        return line;
    }
    case 1:
        line.insert(randomIndex(1, body, random), 1, '\0');
        return line;
    case 2:
        line.insert(randomIndex(1, body, random), 1, '\r');
        return line;
    case 3:
        // A CR just before the LF gives a CR LF ending.
        line.insert(body, 1, '\r');
        return line;
    case 4:
        line.replace(0, 5, "#fnf ");
        return line;
    case 5:
        return withWrongLength(line, random);
    case 6: {
        const std::size_t payload = payloadStart(line);
        // Without a payload before the LF nothing is damaged.
        if (payload == std::string::npos || payload >= body) return line;
        constexpr std::string_view bad = "GZxg ,;.-";
        const int count = static_cast<int>(1 + random.below(3));
        for (int i = 0; i < count; ++i)
            line[randomIndex(payload, body, random)] = bad[random.index(bad.size())];
        return line;
    }
    case 7: {
        constexpr std::string_view junk[] = {"\x7F\x01~", "FNF 1,2B5", "\r\r", "\xFF\xFE", " "};
        return std::string(junk[random.index(std::size(junk))]) + line;
    }
    case 8: { // stray bytes with no '#', some with the high bit set
        std::string stray;
        // 0 to 11 bytes from 0x80..0xFF and a line end replace the frame entirely.
        const int count = static_cast<int>(random.below(12));
        for (int i = 0; i < count; ++i) {
            auto b = static_cast<char>(0x80 + random.below(0x80));
            stray.push_back(b);
        }
        stray += random.chance(0.5) ? "\r\n" : "\n";
        return stray;
    }
    default: // cut short: the next line's bytes continue it
        // Keeps 1 to body - 1 bytes and drops the LF, so the next line runs on from it.
        return line.substr(0, randomIndex(1, body, random));
    }
}

} // namespace tarvo::sim
