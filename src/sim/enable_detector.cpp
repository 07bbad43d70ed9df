#include "sim/enable_detector.h"

#include <string_view>

namespace tarvo::sim {

namespace {
constexpr std::string_view command = "#DGP 1";
}

bool EnableDetector::take(std::uint8_t byte)
{
    const char c = static_cast<char>(byte);
    if (matched_ == command.size()) {
        matched_ = 0;
        if (c == '\n' || c == '\r') return true;
    }
    if (c == command[matched_]) {
        ++matched_;
    } else {
        // "#DGP 1" has no inner repetition, so a mismatch restarts at a '#'.
        matched_ = c == '#' ? 1 : 0;
    }
    return false;
}

} // namespace tarvo::sim
