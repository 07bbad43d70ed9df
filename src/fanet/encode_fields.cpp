/*
 * Turns physical values into the bit fields of FANET payloads. Every rounding goes through
 * roundClamped, which sends NaN and out-of-range input to a field's limits before std::llround
 * sees it, and lowByte masks the result into bytes. The append functions push little-endian bytes
 * onto the caller's vector, so a payload's layout is simply the order in which its encoder calls
 * them; the other functions return bits that the caller ORs with flags or appends itself.
 */
#include "fanet/encode_fields.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarvo::fanet::field {

long long roundClamped(double value, long long low, long long high)
{
    // NaN fails every comparison and so lands here on low; both checks keep std::llround away from
    // values it cannot hold.
    if (!(value >= static_cast<double>(low))) return low;
    if (value >= static_cast<double>(high)) return high;
    return std::clamp(std::llround(value), low, high);
}

void appendUint16(std::vector<std::uint8_t>& out, long long value)
{
    out.push_back(lowByte(value));
    out.push_back(lowByte(value >> 8));
}

std::uint8_t scaledByte(double units, bool isSigned, int scale)
{
    const long long low = isSigned ? -64 : 0;
    const long long high = isSigned ? 63 : 127;
    // The bounds are one step wider on each side so that an overflow shows. For example, unsigned
    // with scale 5, 127.4 rounds to 127 and gives byte 0x7F, but 130 gives 128, so the scaled path
    // writes round(130 / 5) = 26 as 0x9A.
    const long long plain = roundClamped(units, isSigned ? low - 1 : 0, high + 1);
    if (plain >= low && plain <= high) return lowByte(plain & 0x7F);
    return lowByte((roundClamped(units / scale, low, high) & 0x7F) | 0x80);
}

void appendPosition24(std::vector<std::uint8_t>& out, double degrees, double unitsPerDegree)
{
    const long long units = roundClamped(degrees * unitsPerDegree, -8388608, 8388607);
    out.push_back(lowByte(units));
    out.push_back(lowByte(units >> 8));
    out.push_back(lowByte(units >> 16));
}

void appendPosition(std::vector<std::uint8_t>& out, double latitude, double longitude)
{
    appendPosition24(out, latitude, kLatitudeUnitsPerDegree);
    appendPosition24(out, longitude, kLongitudeUnitsPerDegree);
}

std::uint16_t compressedCoordinate(double degrees)
{
    if (!std::isfinite(degrees)) degrees = 0;
    const double whole = std::round(degrees);
    // 47.3 gives a whole of 47, so bit 15 is set, and a rest of 0.3 degree, which is 9830 steps of
    // 1/32767.
    const long long rest = roundClamped((degrees - whole) * kCompressedUnitsPerDegree, -16383, 16383);
    const bool odd = std::fmod(whole, 2.0) != 0;
    return static_cast<std::uint16_t>((rest & 0x7FFF) | (odd ? 0x8000 : 0));
}

void appendCompressedPosition(std::vector<std::uint8_t>& out, double latitude, double longitude)
{
    appendUint16(out, compressedCoordinate(latitude));
    appendUint16(out, compressedCoordinate(longitude));
}

std::uint8_t headingByte(double degrees)
{
    if (!std::isfinite(degrees)) return 0;
    const double turns = std::fmod(degrees, 360.0);
    // fmod keeps the sign of its input, so -90 becomes 270, which is 192 steps; 359.9 rounds to
    // 256, which lowByte wraps to 0.
    const long long steps = std::llround((turns < 0 ? turns + 360.0 : turns) * 256.0 / 360.0);
    return lowByte(steps); // 360 degrees wraps to 0
}

long long altitudeBits(double metres)
{
    const long long plain = roundClamped(metres, 0, 2048);
    if (plain <= 2047) return plain;
    // Reached only from 2048 m up: 3000 m gives 750 with bit 11 set, and 8188 m or more gives
    // 2047.
    return roundClamped(metres / 4.0, 0, 2047) | 0x800;
}

std::uint16_t buildDateWord(const BuildDate& date)
{
    const long long year = std::clamp(date.year - 2019, 0, 63);
    const long long month = std::clamp(date.month, 1, 12);
    const long long day = std::clamp(date.day, 1, 31);
    return static_cast<std::uint16_t>((date.experimental ? 0x8000 : 0) | year << 9 | month << 5 | day);
}

std::uint8_t windByte(double kmh)
{
    return scaledByte(kmh, kWindKmh);
}

std::uint8_t landmarkTtlBits(double minutes)
{
    // Of the sixteen codes, the one nearest to `minutes`; the finer on a tie.
    std::uint8_t best = 0;
    double bestError = std::numeric_limits<double>::infinity();
    for (std::uint8_t code = 0; code < 16; ++code) {
        // Codes 0..7 stand for 10..80 minutes and codes 8..15 for 60..480. The strict < keeps the
        // lower code on a tie, so 100 minutes gives code 7 (80) rather than code 9 (120), and NaN
        // keeps code 0.
        const double value = ((code & 7) + 1) * 10.0 * ((code & 8) ? 6.0 : 1.0);
        const double error = std::fabs(value - minutes);
        if (error < bestError) {
            best = code;
            bestError = error;
        }
    }
    return best;
}

std::uint8_t radiusByte(double metres)
{
    return scaledByte(metres / kLandmarkRadiusStepM, false, kLandmarkRadiusScale);
}

std::uint8_t landmarkAltitudeByte(double metres)
{
    // 1000 m gives 40 - 109 = -69, which is written as 0xBB.
    return lowByte(roundClamped(metres / kLandmarkAltitudeStepM - kLandmarkAltitudeOffset, -128, 127));
}

} // namespace tarvo::fanet::field
