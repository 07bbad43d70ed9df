#pragma once

#include <cstdint>
#include <vector>

namespace tarvo::sim {

// A thermal a pilot has found (frame type 9, 11 bytes):
//   [lat0][lat1][lat2] [lon0][lon1][lon2] [w lo][w hi] [climb][wind][wind heading]
//   w: bits 12..14 confidence (0..7 for 0..100 %), bit 11 altitude x4,
//      bits 0..10 altitude in metres
//   climb: of the air, 0.1 m/s; wind: 0.5 km/h; each a 7-bit value (climb
//      two's complement) whose bit 7 means x5; wind heading: where the wind
//      comes from, 360/256 degrees
struct ThermalReport {
    double latitude = 0;
    double longitude = 0;
    int confidence = 0;              // 0 .. 7
    double altitudeMetres = 0;       // 0 .. 8188
    double climbMetresPerSecond = 0; // -32 .. 31.5
    double windKmh = 0;              // 0 .. 317.5
    double windHeadingDegrees = 0;
};
std::vector<std::uint8_t> encodeThermal(const ThermalReport& thermal);

} // namespace tarvo::sim
