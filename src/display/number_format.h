#pragma once

#include <string>

namespace tarvo::display {

// printf-style "%W.Pf", with the same result on every C runtime: the exact
// binary value is rounded to P decimals, an exact half going away from zero,
// and a negative value that shows as zero keeps its sign ("-0.0000").
std::string formatFixed(double value, int width, int precision);

// printf-style "%Wi".
std::string formatInteger(long long value, int width);

} // namespace tarvo::display
