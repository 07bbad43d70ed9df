#include "ogn/passcode.h"

namespace tarvo::ogn {

namespace {

int upper(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 'a' && byte <= 'z' ? byte - ('a' - 'A') : byte;
}

} // namespace

int aprsPasscode(std::string_view callsign)
{
    const std::size_t dash = callsign.find('-');
    if (dash != std::string_view::npos) callsign = callsign.substr(0, dash);
    if (callsign.size() > 10) callsign = callsign.substr(0, 10);
    int hash = 0x73E2;
    for (std::size_t i = 0; i < callsign.size(); i += 2) {
        hash ^= upper(callsign[i]) << 8;
        if (i + 1 < callsign.size()) hash ^= upper(callsign[i + 1]);
    }
    return hash & 0x7FFF;
}

bool isValidCallsign(std::string_view callsign)
{
    if (callsign.size() < 3 || callsign.size() > 9) return false;
    for (const char c : callsign) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit) return false;
    }
    return true;
}

} // namespace tarvo::ogn
