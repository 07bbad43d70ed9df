#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tarvo::fanet::hex {

// 0-15 for each hex digit of either case, -1 for every other byte: one load
// per digit, and -1 sets the sign bit when or-ed into a check.
inline constexpr std::array<std::int8_t, 256> kDigitValues = [] {
    std::array<std::int8_t, 256> values{};
    for (int c = 0; c < 256; ++c) {
        int value = -1;
        if (c >= '0' && c <= '9') value = c - '0';
        if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
        if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
        values[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(value);
    }
    return values;
}();

// 0-15 for a hex digit of either case, -1 for anything else.
inline int digit(char c)
{
    return kDigitValues[static_cast<unsigned char>(c)];
}

// 1 to maxDigits hex digits (at most 8), nothing else.
inline std::optional<std::uint32_t> number(std::string_view field, std::size_t maxDigits)
{
    if (field.empty() || field.size() > maxDigits || field.size() > 8) return std::nullopt;
    std::uint32_t value = 0;
    int bad = 0;
    for (const char c : field) {
        const int d = digit(c);
        bad |= d;
        value = value << 4 | static_cast<std::uint32_t>(d & 0xF);
    }
    if (bad < 0) return std::nullopt;
    return value;
}

// Pairs of hex digits into bytes: digits.size() / 2 of them to `out` (an odd
// last digit is left alone). False if any digit is not a hex digit; `out`
// then holds garbage.
inline bool bytes(std::string_view digits, std::uint8_t* out)
{
    int bad = 0;
    const std::size_t count = digits.size() / 2;
    for (std::size_t i = 0; i < count; ++i) {
        const int high = digit(digits[2 * i]);
        const int low = digit(digits[2 * i + 1]);
        bad |= high | low;
        out[i] = static_cast<std::uint8_t>((high & 0xF) << 4 | (low & 0xF));
    }
    return bad >= 0;
}

} // namespace tarvo::fanet::hex
