#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvo::sim {

// A landmark (frame type 5): something drawn on a map for a while.
//   [ttl << 4 | subtype] [wind bit 4 | layer] ([wind sectors]) [elements...]
//   ttl: bits 6..4 n for (n + 1) x 10 minutes, bit 7 meaning x6 (10 min..8 h)
//   elements by subtype, the first position absolute (6 bytes), every later
//   one compressed (4 bytes, see compressedCoordinate):
//     0 text:               position, then the text's bytes
//     1, 2 line, arrow;
//     3, 4 area (filled):   positions
//     5, 6 circle (filled): per point position, radius
//     7 3D line:            per point position, altitude
//     8 3D area:            bottom, top, then positions
//     9 3D cylinder:        per point position, radius; then bottom, top
//   radius: 50 m, bit 7 meaning x8; altitude, bottom, top: (signed byte +
//   109) x 25 m
inline constexpr std::uint8_t landmarkText = 0;
inline constexpr std::uint8_t landmarkLine = 1;
inline constexpr std::uint8_t landmarkArrow = 2;
inline constexpr std::uint8_t landmarkArea = 3;
inline constexpr std::uint8_t landmarkAreaFilled = 4;
inline constexpr std::uint8_t landmarkCircle = 5;
inline constexpr std::uint8_t landmarkCircleFilled = 6;
inline constexpr std::uint8_t landmarkLine3d = 7;
inline constexpr std::uint8_t landmarkArea3d = 8;
inline constexpr std::uint8_t landmarkCylinder3d = 9;

inline constexpr std::uint8_t landmarkLayerInfo = 0;
inline constexpr std::uint8_t landmarkLayerWarning = 1;
inline constexpr std::uint8_t landmarkLayerKeepOut = 2;
inline constexpr std::uint8_t landmarkLayerTouchDown = 3;

struct LandmarkPoint {
    double latitude = 0;
    double longitude = 0;
    double radiusMetres = 0;   // circles and cylinders: 0 .. 50800
    double altitudeMetres = 0; // 3D lines: -475 .. 5900
};

struct Landmark {
    double ttlMinutes = 60; // the nearest of 10..80 in tens, 120..480 in sixties
    std::uint8_t subtype = landmarkText;
    std::uint8_t layer = landmarkLayerInfo;
    // Bit 0 north, 1 north-east, ... 7 north-west: show only with wind from
    // one of these sectors.
    std::optional<std::uint8_t> windSectors;
    std::vector<LandmarkPoint> points;
    std::string text;        // subtype 0, 8-bit bytes as they stand
    double bottomMetres = 0; // 3D area and cylinder
    double topMetres = 0;
};
std::vector<std::uint8_t> encodeLandmark(const Landmark& landmark);

// The time-to-live bits (upper nibble of byte 0) for a time in minutes.
std::uint8_t landmarkTtlBits(double minutes);
// A radius byte: 50 m steps, above 6350 m in 400 m steps with bit 7 set.
std::uint8_t radiusByte(double metres);
// An altitude byte: (signed byte + 109) x 25 m.
std::uint8_t landmarkAltitudeByte(double metres);

} // namespace tarvo::sim
