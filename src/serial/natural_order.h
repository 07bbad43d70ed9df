#pragma once

#include <string_view>

namespace tarvo::serial {

// Orders names as a person would: runs of digits compare by their value, so
// "/dev/ttyUSB2" comes before "/dev/ttyUSB10"; everything else byte by byte.
bool naturalLess(std::string_view a, std::string_view b);

} // namespace tarvo::serial
