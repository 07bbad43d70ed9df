#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fanet/protocol.h"

// FANET frames built from physical values: the payload of every frame type,
// the "#FNF" line a receiver writes for a frame it heard, and the "#FNT"
// command that makes a module send one. The inverse of decodeLine: what an
// encoder writes decodes to its values, to the precision of each field.
// Values outside what a field can hold are clamped to the nearest value it
// can hold.
namespace tarvo::fanet {

// Payload bytes as upper-case hex, two digits per byte, nothing between them.
std::string hexBytes(std::span<const std::uint8_t> bytes);

// The header fields of one "#FNF" line.
struct FrameFields {
    Address src;
    bool broadcast = true;
    std::uint32_t signature = 0;
    std::uint8_t type = 0;
    // A frame addressed to another station, as a module in promiscuous mode
    // reports it: three more fields, the destination and whether the sender
    // asked for an acknowledgement.
    std::optional<Address> dest;
    bool ackRequested = false;
};

// "#FNF <manufacturer>,<device>,<broadcast>,<signature>,<type>,<length>,<payload>\n",
// with ",<dest manufacturer>,<dest device>,<ack requested>" before the LF
// when `fields.dest` is set; every number in upper-case hex without leading
// zeros, the way the receiver writes them. At most 255 payload bytes are
// written.
std::string encodeFrameLine(const FrameFields& fields, std::span<const std::uint8_t> payload);
// The same with a length field that need not match the payload, for
// malformed traffic.
std::string encodeFrameLine(const FrameFields& fields, std::uint8_t declaredLength,
                            std::span<const std::uint8_t> payload);

// What the module is asked to send with "#FNT".
struct Transmission {
    std::uint8_t type = 0;
    std::optional<Address> dest; // none: broadcast
    bool forward = false;        // ask other devices to pass it on
    bool ackRequired = false;    // the module then reports ACK or NACK of dest
};
// The module refuses a payload of 128 bytes or more.
inline constexpr std::size_t kMaxTransmitPayload = 127;
// "#FNT <type>,<dest manufacturer>,<dest device>,<forward>,<ack required>,<length>,<payload>\n",
// hex without leading zeros, "0,0" as the destination of a broadcast, ending
// in LF alone (a CR would spoil the module's next command). Nothing when the
// payload is longer than kMaxTransmitPayload.
std::optional<std::string> transmitCommand(const Transmission& transmission,
                                           std::span<const std::uint8_t> payload);

// Type 1, tracking: 11 bytes, 12 with a turn rate, 13 with a QNE offset too.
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

// Type 2, name: the name's bytes as they stand (8-bit text).
std::vector<std::uint8_t> encodeName(std::string_view name);

// Type 3, message: the subtype byte (0 a normal message), then the text's bytes.
std::vector<std::uint8_t> encodeMessage(std::string_view text, std::uint8_t subtype = 0);

// Type 4, service, of a ground station, weather station or gateway. The
// header follows from which values are present. The position is written
// whenever a value follows it, or when given; a frame that only advertises
// the gateway or remote configuration may go without.
struct ServiceReport {
    bool gateway = false;
    bool remoteConfiguration = false;
    std::optional<std::uint8_t> extendedHeader;
    std::optional<double> latitude; // with longitude: the position
    std::optional<double> longitude;
    std::optional<double> temperatureCelsius; // -64 .. 63.5
    // Wind: heading, speed and gusts go together; present when windKmh is.
    double windHeadingDegrees = 0;         // where the wind comes from
    std::optional<double> windKmh;         // 0 .. 127
    double gustsKmh = 0;                   // 0 .. 127
    std::optional<double> humidityPercent; // 0 .. 102
    std::optional<double> pressureHpa;     // 430 .. 6983.5
    std::optional<double> chargePercent;   // 0 .. 100
};
std::vector<std::uint8_t> encodeService(const ServiceReport& report);

// The full report of a weather station, header 0x78 (temperature, wind,
// humidity and pressure), 14 bytes.
inline constexpr std::uint8_t kServiceHeaderWeather = 0x78;
struct WeatherReading {
    double latitude = 0;
    double longitude = 0;
    double temperatureCelsius = 0; // -64 .. 63.5
    double windHeadingDegrees = 0; // where the wind blows from
    double windKmh = 0;            // 0 .. 127
    double gustsKmh = 0;           // 0 .. 127
    double humidityPercent = 0;    // 0 .. 102
    double pressureHpa = 1013.25;  // 430 .. 6983.5
};
std::vector<std::uint8_t> encodeService(const WeatherReading& reading);

// Type 5, landmarks: something drawn on a map for a while. Elements by
// subtype (landmark::kText ...), the first position absolute, every later
// one compressed: text one position then the text's bytes; lines, arrows
// and areas positions; circles a radius after each position; a 3D line an
// altitude after each position; a 3D area its bottom and top, then
// positions; a 3D cylinder a radius after each position, then bottom and top.
struct LandmarkPoint {
    double latitude = 0;
    double longitude = 0;
    double radiusMetres = 0;   // circles and cylinders: 0 .. 50800
    double altitudeMetres = 0; // 3D lines: -475 .. 5900
};
struct LandmarkReport {
    double ttlMinutes = 60; // the nearest of 10..80 in tens, 120..480 in sixties
    std::uint8_t subtype = landmark::kText;
    std::uint8_t layer = landmark::kLayerInfo;
    // Bit 0 north, 1 north-east, ... 7 north-west: show only with wind from
    // one of these sectors.
    std::optional<std::uint8_t> windSectors;
    std::vector<LandmarkPoint> points;
    std::string text;        // subtype 0, 8-bit bytes as they stand
    double bottomMetres = 0; // 3D area and cylinder
    double topMetres = 0;
};
std::vector<std::uint8_t> encodeLandmark(const LandmarkReport& landmark);

// Type 7, ground tracking (7 bytes). States 12 to 15 are calls for help; any
// 4-bit state is sent as it is.
std::vector<std::uint8_t> encodeGroundTracking(double latitude, double longitude, GroundState state,
                                               bool onlineTracking = true);

// Type 8, hardware info, old form: 3 bytes, 5 with the uptime.
struct HwInfoLegacyReport {
    std::uint8_t deviceType = 0;
    BuildDate build;
    std::optional<double> uptimeSeconds; // 0 .. 122850, in 30 s steps
};
std::vector<std::uint8_t> encodeHwInfoLegacy(const HwInfoLegacyReport& info);

// Type 9, a thermal a pilot has found (11 bytes).
struct ThermalReport {
    double latitude = 0;
    double longitude = 0;
    int confidence = 0;              // 0 .. 7 (0 .. 100 %)
    double altitudeMetres = 0;       // 0 .. 8188
    double climbMetresPerSecond = 0; // of the air, -32 .. 31.5
    double windKmh = 0;              // 0 .. 317.5
    double windHeadingDegrees = 0;   // where the wind comes from
};
std::vector<std::uint8_t> encodeThermal(const ThermalReport& thermal);

// Type 10, hardware info. The header follows from which values are present.
struct HwInfoReport {
    bool pingPong = false;
    std::optional<std::uint8_t> extendedHeader;
    std::optional<std::uint8_t> deviceType; // with build
    BuildDate build;
    std::optional<std::uint32_t> icaoAddress; // 24 bits
    std::optional<double> uptimeMinutes;      // 0 .. 65535
    std::optional<double> rssiDbm;            // -178 .. 77; with the station it was measured on:
    Address rssiOf;
};
std::vector<std::uint8_t> encodeHwInfo(const HwInfoReport& info);

} // namespace tarvo::fanet
