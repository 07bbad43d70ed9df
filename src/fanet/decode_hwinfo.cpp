// Type 8, hardware info, old form (3 bytes, optionally 5), little endian:
//
//   [0]    device type (the manufacturer's own numbering)
//   [1..2] build date: bit 15 experimental | bits 14-9 year - 2019 | bits 8-5 month | bits 4-0 day
//   [3..4] optional uptime: bits 15-4 in 30 s steps | bits 3-0 unused
//
// Type 10 (0x0A), hardware info:
//
//   [0]    header: bit 7 ping-pong request | bit 6 device and build date | bit 5 ICAO address
//                  | bit 4 uptime | bit 3 received signal strength | bits 2-1 unused
//                  | bit 0 extended header byte follows
//   [1]    extended header, only with bit 0
//   a ping-pong request carries no data: its other header bits name what it
//   asks for. Otherwise, in the order of the bits 6, 5, 4, 3:
//   bit 6  [device][date u16]            date as in type 8
//   bit 5  [icao u24]
//   bit 4  [uptime u16]                  minutes
//   bit 3  [rssi s8][manufacturer][device u16]
//                                        the byte holds dBm + 50; the address of the
//                                        station the signal was measured on
#include "fanet/payload_fields.h"
#include "fanet/payload_readers.h"

namespace tarvo::fanet {

using namespace hw_info_bit;

PayloadResult readHwInfoLegacy(const Payload& payload)
{
    PayloadReader in(payload);
    if (!in.has(3)) return NeedBytes{3};
    HwInfoLegacy h;
    h.device = in.u8();
    h.build = field::buildDate(in.u16());
    if (in.has(2)) h.uptime_s = (in.u16() >> 4) * 30;
    return Body{h};
}

PayloadResult readHwInfo(const Payload& payload)
{
    PayloadReader in(payload);
    if (!in.has(1)) return NeedBytes{1};
    HwInfo h;
    h.header = in.u8();
    h.ping_pong = (h.header & kPingPong) != 0;
    std::size_t needed = 1;
    if ((h.header & kExtended) != 0) needed += 1;
    if (!h.ping_pong) {
        if ((h.header & kDevice) != 0) needed += 3;
        if ((h.header & kIcao) != 0) needed += 3;
        if ((h.header & kUptime) != 0) needed += 2;
        if ((h.header & kRssi) != 0) needed += 4;
    }
    if (!in.has(needed - 1)) return NeedBytes{needed};

    if ((h.header & kExtended) != 0) h.extended_header = in.u8();
    if (h.ping_pong) return Body{h};
    if ((h.header & kDevice) != 0) {
        h.device = in.u8();
        h.build = field::buildDate(in.u16());
    }
    if ((h.header & kIcao) != 0) h.icao = in.u24();
    if ((h.header & kUptime) != 0) h.uptime_min = in.u16();
    if ((h.header & kRssi) != 0) {
        h.rssi_dbm = in.s8() - kRssiOffsetDbm;
        const std::uint8_t manufacturer = in.u8();
        h.rssi_of = Address{manufacturer, in.u16()};
    }
    return Body{h};
}

} // namespace tarvo::fanet
