#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "flightapps/own_position.h"
#include "record/record.h"

// FLARM's NMEA output as flight apps read it: the own position as $GPRMC and
// $GPGGA, the device's status as $PFLAU, one $PFLAA per target. Every
// sentence is whole: "$", the fields, "*", two hex digits of checksum, CR LF.
namespace tarvo::flightapps::nmea {

// The XOR of every byte between '$' and '*' (both left out).
std::uint8_t checksum(std::string_view body);
// "$" + body + "*HH\r\n". `body` is plain ASCII without '$', '*' or line ends.
std::string sentence(std::string_view body);

// $GPRMC and $GPGGA of the own position at `time` (UTC).
std::string rmc(const OwnPosition& own, record::TimeMs time);
std::string gga(const OwnPosition& own, record::TimeMs time);

// $PFLAU: `targets` heard (0 to 99), always receiving, never an alarm: a
// ground station is not a collision warner.
std::string pflau(std::size_t targets, bool ownPositionKnown, bool airborne);

// One target for $PFLAA, relative to the own position.
struct Traffic {
    int north_m = 0; // -32768 to 32767; farther targets are not sent
    int east_m = 0;
    std::optional<int> vertical_m; // above the own position; unknown without its altitude
    std::uint32_t id = 0;          // 24 bits, six hex digits
    std::optional<double> track_deg;
    std::optional<double> speed_ms;
    std::optional<double> climb_ms;
    char aircraftType = '0'; // FLARM's hex digit
};
// Whether a relative position, rounded to whole metres, fits the sentence's
// fields (-32768 to 32767 each).
bool fits(double north_m, double east_m);
std::string pflaa(const Traffic& traffic);

} // namespace tarvo::flightapps::nmea
