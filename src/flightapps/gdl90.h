#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// GDL90 as EFBs take it over UDP: each message framed by flag bytes, with
// its CRC and byte stuffing. Layouts in the docs (flight-apps.md).
namespace tarvo::flightapps::gdl90 {

using Bytes = std::vector<std::uint8_t>;

// The CRC-16 of a message (its ID and data), as the frame carries it.
std::uint16_t crc(std::span<const std::uint8_t> message);
// 0x7E, the message, its CRC (low byte first), 0x7E; 0x7D and 0x7E inside
// are sent as 0x7D followed by the byte XOR 0x20.
Bytes frame(std::span<const std::uint8_t> message);

// Heartbeat (ID 0): GPS position valid, UTC seconds since midnight.
Bytes heartbeat(bool positionValid, std::uint32_t secondsSinceMidnight);

// The fields of an ownship (ID 10) or traffic (ID 20) report, in their units.
struct Report {
    std::uint8_t addressType = 1; // 0 ICAO, 1 self-assigned
    std::uint32_t address = 0;    // 24 bits
    double lat_deg = 0;
    double lon_deg = 0;
    std::optional<double> alt_ft; // -1000 to 101,350 ft in 25 ft steps
    bool airborne = false;
    bool extrapolated = false;
    std::uint8_t nic = 8;  // 0 to 15
    std::uint8_t nacp = 8; // 0 to 15
    std::optional<double> speed_kt;
    std::optional<double> vertical_fpm;
    std::optional<double> track_deg; // true
    std::uint8_t emitter = 0;
    std::array<char, 8> callSign{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '}; // '0'-'9', 'A'-'Z', ' '
};
inline constexpr std::uint8_t kOwnship = 10;
inline constexpr std::uint8_t kTraffic = 20;
// The 28-byte message of a report with ID `id` (not framed).
Bytes report(std::uint8_t id, const Report& report);

// Ownship geometric altitude (ID 11), 5 ft steps, no vertical figure of merit.
Bytes geometricAltitude(double alt_ft);

// The identification message EFBs name the device by (ID 0x65, sub-ID 0):
// `name` up to 8 and `longName` up to 16 bytes of printable ASCII;
// geometric altitudes are above sea level.
Bytes identification(std::string_view name, std::string_view longName);

} // namespace tarvo::flightapps::gdl90
