#pragma once

#include <string_view>

namespace tarvo::ogn {

// The APRS-IS passcode of a callsign: the callsign in upper case, up to a
// '-' and at most 10 characters, hashed in pairs of characters from 0x73E2.
// "N0CALL" gives 13023.
int aprsPasscode(std::string_view callsign);

// A station callsign OGN takes: 3 to 9 ASCII letters and digits.
bool isValidCallsign(std::string_view callsign);

} // namespace tarvo::ogn
