#include "json/text.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace tarvo::json {

namespace {

constexpr char hexDigits[] = "0123456789ABCDEF";

// What each byte becomes in a string: 0 as it is, 'u' as \u00XX, else a
// backslash and this letter.
constexpr std::array<char, 256> kEscape = [] {
    std::array<char, 256> table{};
    for (int b = 0; b < 0x20; ++b)
        table[static_cast<std::size_t>(b)] = 'u';
    table['\b'] = 'b';
    table['\t'] = 't';
    table['\n'] = 'n';
    table['\f'] = 'f';
    table['\r'] = 'r';
    table['"'] = '"';
    table['\\'] = '\\';
    return table;
}();

// "000" to "999", each in four bytes: the three digits and, last, how many
// of them are trailing zeros. Four spare bytes at the end, so that four
// bytes can be copied from any digit of any entry.
constexpr std::array<char, 4004> kThreeDigits = [] {
    std::array<char, 4004> table{};
    for (int n = 0; n < 1000; ++n) {
        const char digits[3] = {static_cast<char>('0' + n / 100), static_cast<char>('0' + n / 10 % 10),
                                static_cast<char>('0' + n % 10)};
        int zeros = 0;
        while (zeros < 3 && digits[2 - zeros] == '0')
            ++zeros;
        for (int i = 0; i < 3; ++i)
            table[static_cast<std::size_t>(4 * n + i)] = digits[i];
        table[static_cast<std::size_t>(4 * n + 3)] = static_cast<char>(zeros);
    }
    return table;
}();

} // namespace

// JSON allows DEL and the C1 controls raw in a string, but a terminal may
// act on them: written as \u00XX. Outside strings our JSON holds only ASCII,
// so every such byte (UTF-8 C2 80..C2 9F for the C1 codes) is in a
// string and the escape is right there.
void escapeTerminalControls(std::string_view json, std::string& out)
{
    out.clear();
    for (std::size_t i = 0; i < json.size(); ++i) {
        const auto b = static_cast<unsigned char>(json[i]);
        unsigned code = 0x100;
        if (b == 0x7F) {
            code = b;
        } else if (b == 0xC2 && i + 1 < json.size() && static_cast<unsigned char>(json[i + 1]) <= 0x9F) {
            code = static_cast<unsigned char>(json[++i]);
        }
        if (code == 0x100) {
            out += json[i];
        } else {
            out += "\\u00";
            out += hexDigits[code >> 4];
            out += hexDigits[code & 0xF];
        }
    }
}

std::size_t formatNumber(double value, char* out)
{
    if (!std::isfinite(value)) {
        std::memcpy(out, "null", 4);
        return 4;
    }
    // Beyond 2^53 / 10^6 the integer below loses exactness; no decoded
    // quantity comes near, but the output must still be a number.
    if (std::fabs(value) >= 9e9) {
        const int n = std::snprintf(out, 32, "%.17g", value);
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    // Rounded half away from zero; a tie cannot come from a decoded value.
    const auto scaled = static_cast<std::uint64_t>(std::fabs(value) * 1e6 + 0.5);
    std::uint64_t whole = scaled / 1'000'000;
    const auto fraction = static_cast<std::uint32_t>(scaled % 1'000'000);
    char* p = out;
    if (value < 0 && scaled != 0) *p++ = '-'; // never "-0"
    // The whole part (at most 10 digits) in groups of three, written from
    // the left, four bytes at a time: each copy's fourth byte is garbage
    // that the next one overwrites (`out` has room for it).
    std::uint32_t groups[4];
    int count = 0;
    while (whole >= 1000) {
        groups[count++] = static_cast<std::uint32_t>(whole % 1000);
        whole /= 1000;
    }
    const std::size_t lead = whole >= 100 ? 0 : whole >= 10 ? 1 : 2; // leading zeros
    std::memcpy(p, &kThreeDigits[4 * static_cast<std::size_t>(whole) + lead], 4);
    p += 3 - lead;
    while (count > 0) {
        std::memcpy(p, &kThreeDigits[4 * groups[--count]], 4);
        p += 3;
    }
    if (fraction != 0) {
        // Six decimals as two groups of three, without trailing zeros.
        const std::uint32_t high = fraction / 1000;
        const std::uint32_t low = fraction % 1000;
        *p++ = '.';
        std::memcpy(p, &kThreeDigits[4 * high], 4);
        if (low == 0) {
            p += 3 - kThreeDigits[4 * high + 3];
        } else {
            std::memcpy(p + 3, &kThreeDigits[4 * low], 4);
            p += 6 - kThreeDigits[4 * low + 3];
        }
    }
    return static_cast<std::size_t>(p - out);
}

bool needsNoEscape(std::string_view text)
{
    for (const char c : text)
        if (kEscape[static_cast<unsigned char>(c)] != 0) return false;
    return true;
}

void appendString(std::string& out, std::string_view text)
{
    out += '"';
    std::size_t plain = 0; // start of the run not yet copied
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        const char escape = kEscape[b];
        if (escape == 0) continue;
        out.append(text.data() + plain, i - plain);
        plain = i + 1;
        out += '\\';
        if (escape != 'u') {
            out += escape;
            continue;
        }
        out += "u00";
        out += hexDigits[b >> 4];
        out += hexDigits[b & 0xF];
    }
    out.append(text.data() + plain, text.size() - plain);
    out += '"';
}

void appendNumber(std::string& out, double value)
{
    char text[numberRoom];
    out.append(text, formatNumber(value, text));
}

} // namespace tarvo::json
