#include "display/number_format.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace tarvo::display {

namespace {

// Digits beyond the shown ones that decide the rounding. A double that is not
// an exact half differs from one by at least about 1e-17 of its value, which
// these digits always reveal; an exact half shows as 5 followed by zeros.
constexpr int guardDigits = 25;

std::string padLeft(std::string text, int width)
{
    if (width > 0 && text.size() < static_cast<std::size_t>(width))
        text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
    return text;
}

// Adds one unit in the last place of a string of decimal digits and '.'.
void incrementDigits(std::string& digits)
{
    for (std::size_t i = digits.size(); i-- > 0;) {
        if (digits[i] == '.') continue;
        if (digits[i] != '9') {
            ++digits[i];
            return;
        }
        digits[i] = '0';
    }
    digits.insert(0, 1, '1');
}

} // namespace

std::string formatFixed(double value, int width, int precision)
{
    const bool negative = std::signbit(value);
    if (std::isnan(value)) return padLeft(negative ? "-nan" : "nan", width);
    if (std::isinf(value)) return padLeft(negative ? "-inf" : "inf", width);
    if (precision < 0) precision = 0;

    // The exact decimal expansion, well past the shown digits (to_chars is
    // exact; only the final guard digit is rounded).
    std::array<char, 400> buffer{};
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(value),
                                         std::chars_format::fixed, precision + guardDigits);
    if (ec != std::errc{}) return padLeft("?", width);
    const std::string_view expansion(buffer.data(), static_cast<std::size_t>(end - buffer.data()));

    const std::size_t point = expansion.find('.');
    const std::size_t kept = point + 1 + static_cast<std::size_t>(precision);
    std::string shown(expansion.substr(0, precision == 0 ? point : kept));
    // Halves and above go up, on the magnitude: away from zero.
    if (expansion[kept] >= '5') incrementDigits(shown);

    if (negative) shown.insert(0, 1, '-');
    return padLeft(std::move(shown), width);
}

std::string formatInteger(long long value, int width)
{
    std::array<char, 24> buffer{};
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    (void)ec; // 24 characters hold every long long
    return padLeft(std::string(buffer.data(), end), width);
}

} // namespace tarvo::display
