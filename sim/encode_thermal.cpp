/*
 * Builds the 11-byte thermal payload in frame order: position, a little-endian word joining
 * altitude and confidence, then climb, wind and wind heading bytes, each clamped by the field
 * helpers.
 */
#include "sim/encode_thermal.h"

#include <algorithm>

#include "sim/field_encoding.h"

namespace tarvo::sim {

std::vector<std::uint8_t> encodeThermal(const ThermalReport& thermal)
{
    std::vector<std::uint8_t> payload;
    payload.reserve(11);
    appendPosition(payload, thermal.latitude, thermal.longitude);
    // Clamped before the shift so confidence stays in bits 12..14 and cannot reach bit 15.
    const long long confidence = std::clamp(thermal.confidence, 0, 7);
    appendUint16(payload, altitudeBits(thermal.altitudeMetres) | confidence << 12);
    payload.push_back(scaledByte(thermal.climbMetresPerSecond * 10.0, true, 5));
    payload.push_back(scaledByte(thermal.windKmh * 2.0, false, 5));
    payload.push_back(headingByte(thermal.windHeadingDegrees));
    return payload;
}

} // namespace tarvo::sim
