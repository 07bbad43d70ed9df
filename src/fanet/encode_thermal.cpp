// Type 9, thermal; the layout is drawn in decode_thermal.cpp.
#include <algorithm>

#include "fanet/encode.h"
#include "fanet/encode_fields.h"

namespace tarvo::fanet {

std::vector<std::uint8_t> encodeThermal(const ThermalReport& thermal)
{
    std::vector<std::uint8_t> payload;
    payload.reserve(11);
    field::appendPosition(payload, thermal.latitude, thermal.longitude);
    // Confidence fills bits 12..14 beside the altitude bits, and bit 15 stays zero.
    const long long confidence = std::clamp(thermal.confidence, 0, 7);
    field::appendUint16(payload, field::altitudeBits(thermal.altitudeMetres) | confidence << 12);
    payload.push_back(field::scaledByte(thermal.climbMetresPerSecond, kClimbMs));
    // Wind speed uses the 0.5 km/h speed field of tracking, not the 0.2 km/h steps of windByte.
    payload.push_back(field::scaledByte(thermal.windKmh, kSpeedKmh));
    payload.push_back(field::headingByte(thermal.windHeadingDegrees));
    return payload;
}

} // namespace tarvo::fanet
