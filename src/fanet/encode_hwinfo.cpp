// Types 8 and 10, hardware info; the layouts are drawn in decode_hwinfo.cpp.
#include "fanet/encode.h"
#include "fanet/encode_fields.h"

namespace tarvo::fanet {

std::vector<std::uint8_t> encodeHwInfoLegacy(const HwInfoLegacyReport& info)
{
    std::vector<std::uint8_t> payload;
    payload.reserve(5);
    payload.push_back(info.deviceType);
    field::appendUint16(payload, field::buildDateWord(info.build));
    if (info.uptimeSeconds)
        field::appendUint16(payload, field::roundClamped(*info.uptimeSeconds / 30.0, 0, 0xFFF) << 4);
    return payload;
}

std::vector<std::uint8_t> encodeHwInfo(const HwInfoReport& info)
{
    using namespace hw_info_bit;
    // The header bits follow which optionals are set, and the blocks below are appended after it
    // in one fixed order.
    const int header = (info.pingPong ? kPingPong : 0) | (info.deviceType ? kDevice : 0) |
                       (info.icaoAddress ? kIcao : 0) | (info.uptimeMinutes ? kUptime : 0) |
                       (info.rssiDbm ? kRssi : 0) | (info.extendedHeader ? kExtended : 0);
    std::vector<std::uint8_t> payload;
    payload.reserve(14);
    payload.push_back(field::lowByte(header));
    if (info.extendedHeader) payload.push_back(*info.extendedHeader);
    if (info.deviceType) {
        payload.push_back(*info.deviceType);
        // The build date goes out only together with a device type.
        field::appendUint16(payload, field::buildDateWord(info.build));
    }
    if (info.icaoAddress) {
        // 24 bits: the low 16 as a little-endian word, then the top byte, so 0x123456 gives 56 34
        // 12.
        const long long icao = *info.icaoAddress & 0xFFFFFF;
        field::appendUint16(payload, icao);
        payload.push_back(field::lowByte(icao >> 16));
    }
    if (info.uptimeMinutes) field::appendUint16(payload, field::roundClamped(*info.uptimeMinutes, 0, 0xFFFF));
    if (info.rssiDbm) {
        // The offset is added before clamping to a signed byte; the station it was measured on
        // follows as a manufacturer byte and a 16-bit device.
        payload.push_back(field::lowByte(field::roundClamped(*info.rssiDbm + kRssiOffsetDbm, -128, 127)));
        payload.push_back(info.rssiOf.manufacturer);
        field::appendUint16(payload, info.rssiOf.device);
    }
    return payload;
}

} // namespace tarvo::fanet
