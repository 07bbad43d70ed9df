#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sim/field_encoding.h"

namespace tarvo::sim {

// FANET frames as a receiver reports them, built from physical values: the
// inverse of the frame parser and the payload decoders. Values outside what a
// field can hold are clamped to the nearest value it can hold.

// The header fields of one "#FNF " line.
struct FrameFields {
    std::uint8_t manufacturer = 0;
    std::uint16_t deviceId = 0;
    bool broadcast = true;
    std::uint32_t signature = 0;
    std::uint8_t frameType = 0;
};

inline constexpr std::uint8_t frameTypeTracking = 1;
inline constexpr std::uint8_t frameTypeName = 2;
inline constexpr std::uint8_t frameTypeMessage = 3;
inline constexpr std::uint8_t frameTypeService = 4;
inline constexpr std::uint8_t frameTypeLandmarks = 5;
inline constexpr std::uint8_t frameTypeGroundTracking = 7;
inline constexpr std::uint8_t frameTypeHardwareInfoLegacy = 8;
inline constexpr std::uint8_t frameTypeThermal = 9;
inline constexpr std::uint8_t frameTypeHardwareInfo = 10;

// Payload bytes as upper-case hex, two digits per byte, nothing between them.
std::string hexBytes(std::span<const std::uint8_t> bytes);

// "#FNF <manufacturer>,<deviceId>,<broadcast>,<signature>,<type>,<length>,<payload>\n"
// with every number in upper-case hex and no leading zeros, the way the
// receiver writes them. At most 255 payload bytes are written.
std::string encodeFrameLine(const FrameFields& fields, std::span<const std::uint8_t> payload);
// The same with a length field that need not match the payload, for
// malformed traffic.
std::string encodeFrameLine(const FrameFields& fields, std::uint8_t declaredLength,
                            std::span<const std::uint8_t> payload);

enum class AircraftType : std::uint8_t {
    Other = 0,
    Paraglider = 1,
    Hangglider = 2,
    Balloon = 3,
    Glider = 4,
    PoweredAircraft = 5,
    Helicopter = 6,
    Uav = 7,
};

// One position report (frame type 1, 11 bytes, 12 with a turn rate, 13
// with a QNE offset too):
//   [lat0][lat1][lat2] [lon0][lon1][lon2] [w lo][w hi] [speed][climb][heading]
//   ([turn rate] ([QNE offset]))
//   w: bit 15 online tracking, bits 12..14 aircraft type, bit 11 altitude
//      x4, bits 0..10 altitude in metres
//   speed: 0.5 km/h, climb: 0.1 m/s, turn rate: 0.25 degrees/s, QNE offset:
//      1 m, as 7-bit values (two's complement where signed); bit 7 means the
//      other seven bits count five times (speed, climb) or four times (turn
//      rate, QNE offset)
struct TrackingFix {
    double latitude = 0;  // degrees, north positive
    double longitude = 0; // degrees, east positive
    AircraftType aircraftType = AircraftType::Other;
    bool onlineTracking = true;
    double altitudeMetres = 0;       // 0 .. 8188
    double speedKmh = 0;             // 0 .. 317.5
    double climbMetresPerSecond = 0; // -32 .. 31.5
    double headingDegrees = 0;       // track over ground, 0 = north
    // Degrees a second, clockwise positive, -64 .. 63. A QNE offset without a
    // turn rate sends a turn rate of 0: the offset's byte comes after it.
    std::optional<double> turnRateDegreesPerSecond;
    std::optional<double> qneOffsetMetres; // QNE minus GPS altitude, -256 .. 252
};
std::vector<std::uint8_t> encodeTracking(const TrackingFix& fix);

// A name (frame type 2): the name's bytes as they stand.
std::vector<std::uint8_t> encodeName(std::string_view name);

// A message (frame type 3): the header byte, then the text's bytes.
std::vector<std::uint8_t> encodeMessage(std::string_view text, std::uint8_t header = 0);

// A position on the ground (frame type 7, 7 bytes; no display line):
//   [lat0][lat1][lat2] [lon0][lon1][lon2] [state << 4 | online tracking]
// States 12 to 15 are calls for help.
inline constexpr std::uint8_t groundStateWalking = 1;
inline constexpr std::uint8_t groundStateVehicle = 2;
inline constexpr std::uint8_t groundStateNeedRide = 8;
inline constexpr std::uint8_t groundStateLandedWell = 9;
inline constexpr std::uint8_t groundStateDistress = 14;
std::vector<std::uint8_t> encodeGroundTracking(double latitude, double longitude, std::uint8_t state,
                                               bool onlineTracking = true);

} // namespace tarvo::sim
