// Type 4, service (ground stations, weather stations, gateways), little endian:
//
//   [0]     header: bit 7 internet gateway | bit 6 temperature | bit 5 wind | bit 4 humidity
//                   | bit 3 pressure | bit 2 remote configuration | bit 1 state of charge
//                   | bit 0 extended header byte follows
//   [1]     extended header, only with bit 0
//   [lat s24][lon s24]  position (value / 93206, value / 46603 deg): present whenever
//           anything follows the header; a frame that only advertises the gateway or
//           remote configuration may end after the header
//   then, in the order of the bits 6, 5, 4, 3, 1:
//   bit 6   [temp s8]                    0.5 degC
//   bit 5   [dir][speed][gust]           dir 360/256 deg (where the wind comes from);
//                                        speed, gust: bit 7 x5 | bits 6-0 unsigned, 0.2 km/h
//   bit 4   [humidity u8]                0.4 % relative humidity
//   bit 3   [pressure u16]               (hPa - 430) x 10
//   bit 1   [charge]                     bits 3-0, 0-15 for 0-100 %
#include "fanet/payload_fields.h"
#include "fanet/payload_readers.h"

namespace tarvo::fanet {

using namespace service_bit;

namespace {

std::size_t dataBytes(std::uint8_t header)
{
    std::size_t bytes = 0;
    if ((header & kTemperature) != 0) bytes += 1;
    if ((header & kWind) != 0) bytes += 3;
    if ((header & kHumidity) != 0) bytes += 1;
    if ((header & kPressure) != 0) bytes += 2;
    if ((header & kCharge) != 0) bytes += 1;
    return bytes;
}

} // namespace

PayloadResult readService(const Payload& payload)
{
    PayloadReader in(payload);
    if (!in.has(1)) return NeedBytes{1};
    Service s;
    s.header = in.u8();
    const std::size_t headerBytes = (s.header & kExtended) != 0 ? 2 : 1;
    if (!in.has(headerBytes - 1)) return NeedBytes{headerBytes};
    if ((s.header & kExtended) != 0) s.extended_header = in.u8();
    s.gateway = (s.header & kGateway) != 0;
    s.remote_config = (s.header & kRemoteConfig) != 0;

    const std::size_t data = dataBytes(s.header);
    if (data == 0 && in.remaining() == 0) return Body{s}; // an advertisement without position
    if (!in.has(field::kPositionBytes + data)) return NeedBytes{headerBytes + field::kPositionBytes + data};
    s.position = field::position(in);

    if ((s.header & kTemperature) != 0) s.temp_c = in.s8() / 2.0;
    if ((s.header & kWind) != 0) {
        s.wind_heading_deg = field::headingDeg(in.u8());
        s.wind_speed_kmh = field::scaled7(in.u8(), kWindKmh);
        s.wind_gust_kmh = field::scaled7(in.u8(), kWindKmh);
    }
    if ((s.header & kHumidity) != 0) s.humidity_pct = in.u8() * 4 / 10.0;
    if ((s.header & kPressure) != 0) s.pressure_hpa = (in.u16() + 4300) / 10.0;
    if ((s.header & kCharge) != 0) s.battery_pct = (in.u8() & 0x0F) * 100 / 15.0;
    return Body{s};
}

} // namespace tarvo::fanet
