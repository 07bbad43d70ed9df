#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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
inline constexpr std::uint8_t frameTypeGroundTracking = 7;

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

// Degrees as FANET's 24-bit little-endian two's complement position:
// latitude with 93206 units per degree, longitude with 46603. Rounded to the
// nearest unit, halves away from zero.
inline constexpr double latitudeUnitsPerDegree = 93206.0;
inline constexpr double longitudeUnitsPerDegree = 46603.0;
void appendPosition24(std::vector<std::uint8_t>& out, double degrees, double unitsPerDegree);

// A heading in degrees as one byte, 256 steps to the full circle.
std::uint8_t headingByte(double degrees);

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

// One position report (frame type 1, 11 bytes):
//   [lat0][lat1][lat2] [lon0][lon1][lon2] [w lo][w hi] [speed][climb][heading]
//   w: bit 15 online tracking, bits 12..14 aircraft type, bit 11 altitude
//      x4, bits 0..10 altitude in metres
//   speed: 0.5 km/h, climb: 0.1 m/s as 7-bit two's complement; bit 7 of
//      either means the other seven bits count five times
struct TrackingFix {
    double latitude = 0;  // degrees, north positive
    double longitude = 0; // degrees, east positive
    AircraftType aircraftType = AircraftType::Other;
    bool onlineTracking = true;
    double altitudeMetres = 0;       // 0 .. 8188
    double speedKmh = 0;             // 0 .. 317.5
    double climbMetresPerSecond = 0; // -32 .. 31.5
    double headingDegrees = 0;       // track over ground, 0 = north
};
std::vector<std::uint8_t> encodeTracking(const TrackingFix& fix);

// A name (frame type 2): the name's bytes as they stand.
std::vector<std::uint8_t> encodeName(std::string_view name);

// A message (frame type 3): the header byte, then the text's bytes.
std::vector<std::uint8_t> encodeMessage(std::string_view text, std::uint8_t header = 0);

// One weather report (frame type 4, 14 bytes) with header 0x78
// (temperature, wind, humidity and pressure present):
//   [0x78] [lat0][lat1][lat2] [lon0][lon1][lon2] [temp] [heading] [wind]
//   [gusts] [humidity] [pressure lo][pressure hi]
//   temp: 0.5 degrees Celsius, two's complement; wind and gusts: 0.2 km/h,
//   bit 7 meaning the other seven bits count five times; humidity: 0.4 %;
//   pressure: 0.01 hPa above 430 hPa
inline constexpr std::uint8_t serviceHeaderWeather = 0x78;
struct WeatherReading {
    double latitude = 0;
    double longitude = 0;
    double temperatureCelsius = 0; // -64 .. 63.5
    double windHeadingDegrees = 0; // where the wind blows from
    double windKmh = 0;            // 0 .. 127
    double gustsKmh = 0;           // 0 .. 127
    double humidityPercent = 0;    // 0 .. 102
    double pressureHpa = 1013.25;  // 430 .. 1085.35
};
std::vector<std::uint8_t> encodeService(const WeatherReading& reading);

// A position on the ground (frame type 7, 7 bytes; no display line):
//   [lat0][lat1][lat2] [lon0][lon1][lon2] [state << 4 | online tracking]
inline constexpr std::uint8_t groundStateLandedWell = 9;
std::vector<std::uint8_t> encodeGroundTracking(double latitude, double longitude, std::uint8_t state,
                                               bool onlineTracking = true);

// Wind or gust speed as one byte of 0.2 km/h steps, switching to the x5
// scale above 25.4 km/h.
std::uint8_t windByte(double kmh);

} // namespace tarvo::sim
