#pragma once

#include <cstdint>

#include "fanet/payload_reader.h"
#include "fanet/record.h"

// Field encodings that several frame types share. Each turns raw bits into a
// value in the unit its name says; integers are scaled first and divided once
// at the end, so a value like 2.3 m/s is the double nearest to it.
namespace tarvo::fanet::field {

// [lat s24][lon s24], little endian: lat = value / 93206 deg, lon = value / 46603 deg.
constexpr std::size_t kPositionBytes = 6;
inline Position position(PayloadReader& in)
{
    const std::int32_t lat = in.s24();
    const std::int32_t lon = in.s24();
    return Position{lat / kLatitudeUnitsPerDegree, lon / kLongitudeUnitsPerDegree};
}

// Bit 7 scale flag, bits 6-0 an unsigned value: the value times `scale` when the flag is set.
inline int unsigned7(std::uint8_t byte, int scale)
{
    return (byte & 0x7F) * ((byte & 0x80) != 0 ? scale : 1);
}

// Bit 7 scale flag, bits 6-0 a two's complement value (-64..63).
inline int signed7(std::uint8_t byte, int scale)
{
    const int value = (byte & 0x40) != 0 ? (byte & 0x7F) - 0x80 : (byte & 0x7F);
    return value * ((byte & 0x80) != 0 ? scale : 1);
}

// A field of the protocol's 7-bit kind in its unit: the steps divided once
// at the end, so that 2.3 m/s is the double nearest to it.
inline double scaled7(std::uint8_t byte, Scaled7 field)
{
    const int steps = field.isSigned ? signed7(byte, field.scale) : unsigned7(byte, field.scale);
    return steps / static_cast<double>(field.stepsPerUnit);
}

// Heading or wind direction: 360/256 degrees per step.
inline double headingDeg(std::uint8_t byte)
{
    return byte * 360.0 / 256.0;
}

// Bit 11 altitude scale (x4), bits 10-0 altitude in m; the upper bits belong to the caller.
inline int altitudeM(std::uint16_t word)
{
    return (word & 0x7FF) * ((word & 0x800) != 0 ? 4 : 1);
}

// Bit 15 experimental, bits 14-9 year - 2019, bits 8-5 month, bits 4-0 day.
inline BuildDate buildDate(std::uint16_t word)
{
    BuildDate date;
    date.experimental = (word & 0x8000) != 0;
    date.year = 2019 + ((word >> 9) & 0x3F);
    date.month = (word >> 5) & 0xF;
    date.day = word & 0x1F;
    return date;
}

} // namespace tarvo::fanet::field
