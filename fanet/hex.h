#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tarvo::fanet::hex {

// 0-15 for a hex digit of either case, -1 for anything else.
inline int digit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// 1 to maxDigits hex digits (at most 8), nothing else.
inline std::optional<std::uint32_t> number(std::string_view field, std::size_t maxDigits)
{
    if (field.empty() || field.size() > maxDigits || field.size() > 8) return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : field) {
        const int d = digit(c);
        if (d < 0) return std::nullopt;
        value = value << 4 | static_cast<std::uint32_t>(d);
    }
    return value;
}

} // namespace tarvo::fanet::hex
