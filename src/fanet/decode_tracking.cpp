// Type 1, tracking (11 bytes, optionally 12 or 13), little endian:
//
//   [0..2] latitude  s24, value / 93206 deg
//   [3..5] longitude s24, value / 46603 deg
//   [6..7] u16: bit 15 online tracking | bits 14-12 aircraft type
//               | bit 11 altitude x4 | bits 10-0 altitude m (above mean sea level)
//   [8]    speed:   bit 7 x5 | bits 6-0 unsigned, 0.5 km/h
//   [9]    climb:   bit 7 x5 | bits 6-0 signed,   0.1 m/s
//   [10]   heading: 360/256 deg
//   [11]   optional turn rate:  bit 7 x4 | bits 6-0 signed, 0.25 deg/s, positive clockwise
//   [12]   optional QNE offset: bit 7 x4 | bits 6-0 signed, m (QNE minus GPS altitude), only with [11]
//
// Type 7, ground tracking (7 bytes):
//
//   [0..5] position as above
//   [6]    bits 7-4 state (see GroundState) | bits 3-1 unused | bit 0 online tracking
#include "fanet/payload_fields.h"
#include "fanet/payload_readers.h"

namespace tarvo::fanet {

PayloadResult readTracking(const Payload& payload)
{
    PayloadReader in(payload);
    if (!in.has(11)) return NeedBytes{11};
    Tracking t;
    t.position = field::position(in);
    const std::uint16_t word = in.u16();
    t.online = (word & 0x8000) != 0;
    t.aircraft = static_cast<AircraftType>((word >> 12) & 0x7);
    t.alt_m = field::altitudeM(word);
    t.speed_kmh = field::scaled7(in.u8(), kSpeedKmh);
    t.climb_ms = field::scaled7(in.u8(), kClimbMs);
    t.heading_deg = field::headingDeg(in.u8());
    if (in.has(1)) t.turn_rate_dps = field::scaled7(in.u8(), kTurnRateDps);
    if (in.has(1)) t.qne_offset_m = field::signed7(in.u8(), kQneOffsetM.scale); // whole metres
    return Body{t};
}

PayloadResult readGroundTracking(const Payload& payload)
{
    PayloadReader in(payload);
    if (!in.has(7)) return NeedBytes{7};
    GroundTracking g;
    g.position = field::position(in);
    const std::uint8_t flags = in.u8();
    g.state = static_cast<std::uint8_t>(flags >> 4);
    g.online = (flags & 0x01) != 0;
    return Body{g};
}

} // namespace tarvo::fanet
