#pragma once

#include <cstdint>
#include <vector>

#include "fanet/protocol.h"

// The small fields FANET payloads are built from, the inverse of
// payload_fields.h. Each takes a physical value and writes the nearest value
// the field can hold: out-of-range values are clamped, NaN gives the field's
// lowest value (0 for a heading). Internal to fanet/: encode.h is the way in.
namespace tarvo::fanet::field {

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
// The same for a value in the unit of one of the protocol's fields.
inline std::uint8_t scaledByte(double value, Scaled7 field)
{
    return scaledByte(value * field.stepsPerUnit, field.isSigned, field.scale);
}

// Degrees as a 24-bit little-endian two's complement position.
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

// A build date as its 16-bit word; year, month and day clamped to what the
// word holds (2019..2082, 1..12, 1..31).
std::uint16_t buildDateWord(const BuildDate& date);

// Wind or gust speed as one byte of 0.2 km/h steps, switching to the x5
// scale above 25.4 km/h.
std::uint8_t windByte(double kmh);

// A landmark's time-to-live bits (upper nibble of byte 0) for a time in
// minutes: the nearest of 10..80 in tens and 120..480 in sixties.
std::uint8_t landmarkTtlBits(double minutes);
// A landmark's radius byte: 50 m steps, above 6350 m in 400 m steps with bit 7 set.
std::uint8_t radiusByte(double metres);
// A landmark's altitude byte: (signed byte + 109) x 25 m.
std::uint8_t landmarkAltitudeByte(double metres);

} // namespace tarvo::fanet::field
