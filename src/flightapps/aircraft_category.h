#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "fanet/protocol.h"

// What a FANET aircraft type is called in the flight apps' protocols.
namespace tarvo::flightapps {

// FLARM's aircraft type, one hex digit of $PFLAA.
char flarmAircraftType(fanet::AircraftType type);
// GDL90's emitter category of a traffic report.
std::uint8_t gdl90Emitter(fanet::AircraftType type);

// A GDL90 call sign from a FANET name (raw Windows-1252 bytes): letters
// (accents taken off) in capitals and digits, up to eight, padded with
// spaces; nothing else passes. An empty result is "FN" and the address's six
// hex digits.
std::array<char, 8> callSign(std::string_view name, std::uint32_t address);

} // namespace tarvo::flightapps
