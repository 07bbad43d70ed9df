#pragma once

#include <cstdint>
#include <vector>

namespace tarvo::sim {

// The small fields FANET payloads are built from. Each takes a physical
// value and writes the nearest value the field can hold: out-of-range values
// are clamped, NaN gives the field's lowest value (0 for a heading).

// Nearest integer, halves away from zero, clamped to [low, high].
long long roundClamped(double value, long long low, long long high);

inline std::uint8_t lowByte(long long value)
{
    return static_cast<std::uint8_t>(value & 0xFF);
}

void appendUint16(std::vector<std::uint8_t>& out, long long value);

// A 7-bit value with a scale bit: `units` in the field's fine unit; when it
// does not fit seven bits, units / `scale` with bit 7 set. Signed fields use
// 7-bit two's complement (-64..63).
std::uint8_t scaledByte(double units, bool isSigned, int scale);

// Degrees as FANET's 24-bit little-endian two's complement position:
// latitude with 93206 units per degree, longitude with 46603.
inline constexpr double latitudeUnitsPerDegree = 93206.0;
inline constexpr double longitudeUnitsPerDegree = 46603.0;
void appendPosition24(std::vector<std::uint8_t>& out, double degrees, double unitsPerDegree);
void appendPosition(std::vector<std::uint8_t>& out, double latitude, double longitude);

// The compressed coordinate of landmarks: 16 bits, bit 15 whether the
// nearest whole degree is odd, bits 14..0 the signed rest of a degree in
// 1/32767 (within half a degree, so -16383..16383). A reader finds the whole
// degree from the coordinate before it.
std::uint16_t compressedCoordinate(double degrees);
void appendCompressedPosition(std::vector<std::uint8_t>& out, double latitude, double longitude);

// A heading in degrees as one byte, 256 steps to the full circle.
std::uint8_t headingByte(double degrees);

// An altitude word of tracking and thermals: bits 0..10 metres, or, above
// 2047 m, metres / 4 with bit 11 set; 0 .. 8188 m.
long long altitudeBits(double metres);

// A firmware build date as FANET's 16-bit word: bit 15 experimental build,
// bits 14..9 year - 2019 (2019..2082), bits 8..5 month, bits 4..0 day.
struct BuildDate {
    int year = 2019;
    int month = 1;
    int day = 1;
    bool experimental = false;
};
std::uint16_t buildDateWord(const BuildDate& date);

} // namespace tarvo::sim
