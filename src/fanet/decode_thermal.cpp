// Type 9, thermal (11 bytes), little endian:
//
//   [0..2] latitude  s24, value / 93206 deg
//   [3..5] longitude s24, value / 46603 deg
//   [6..7] u16: bit 15 unused | bits 14-12 confidence 0-7 (0-100 %)
//               | bit 11 altitude x4 | bits 10-0 altitude m
//   [8]    average climb of the air: bit 7 x5 | bits 6-0 signed, 0.1 m/s
//   [9]    wind speed: bit 7 x5 | bits 6-0 unsigned, 0.5 km/h
//   [10]   wind direction, where it comes from: 360/256 deg
#include <cmath>

#include "fanet/payload_fields.h"
#include "fanet/payload_readers.h"

namespace tarvo::fanet {

PayloadResult readThermal(const Payload& payload)
{
    PayloadReader in(payload);
    if (!in.has(11)) return NeedBytes{11};
    Thermal t;
    t.position = field::position(in);
    const std::uint16_t word = in.u16();
    // Seven steps to 100 %, rounded to the nearest whole percent.
    t.confidence_pct = (((word >> 12) & 0x7) * 100 + 3) / 7;
    t.alt_m = field::altitudeM(word);
    t.climb_ms = field::scaled7(in.u8(), kClimbMs);
    t.wind_speed_kmh = field::scaled7(in.u8(), kSpeedKmh);
    t.wind_heading_deg = field::headingDeg(in.u8());
    return Body{t};
}

} // namespace tarvo::fanet
