/*
 * Builds hardware-info payloads in two forms: a legacy form with fixed fields, and a flagged form.
 * In the flagged form the header bits follow from which optional fields are set, and only those
 * fields are appended, in header-bit order.
 */
#include "sim/encode_hardware_info.h"

namespace tarvo::sim {

std::vector<std::uint8_t> encodeHardwareInfoLegacy(const LegacyHardwareInfo& info)
{
    std::vector<std::uint8_t> payload;
    payload.reserve(5);
    payload.push_back(info.deviceType);
    appendUint16(payload, buildDateWord(info.build));
    // Uptime is stored in 30 s units in the upper 12 bits: 3600 s gives 120, shifted left by 4 to
    // 1920 (0x0780).
    if (info.uptimeSeconds) appendUint16(payload, roundClamped(*info.uptimeSeconds / 30.0, 0, 0xFFF) << 4);
    return payload;
}

std::vector<std::uint8_t> encodeHardwareInfo(const HardwareInfo& info)
{
    const int header = (info.pingPong ? 0x80 : 0) | (info.deviceType ? 0x40 : 0) |
                       (info.icaoAddress ? 0x20 : 0) | (info.uptimeMinutes ? 0x10 : 0) |
                       (info.rssiDbm ? 0x08 : 0) | (info.extendedHeader ? 0x01 : 0);
    std::vector<std::uint8_t> payload;
    payload.reserve(14);
    payload.push_back(lowByte(header));
    if (info.extendedHeader) payload.push_back(*info.extendedHeader);
    if (info.deviceType) {
        payload.push_back(*info.deviceType);
        appendUint16(payload, buildDateWord(info.build));
    }
    if (info.icaoAddress) {
        // Masked to 24 bits, then written little-endian: the low 16 bits, then bits 16 to 23.
        const long long icao = *info.icaoAddress & 0xFFFFFF;
        appendUint16(payload, icao);
        payload.push_back(lowByte(icao >> 16));
    }
    if (info.uptimeMinutes) appendUint16(payload, roundClamped(*info.uptimeMinutes, 0, 0xFFFF));
    if (info.rssiDbm) {
        // Stored as dBm + 50 in a signed byte: -90 dBm gives -40, written as 0xD8.
        payload.push_back(lowByte(roundClamped(*info.rssiDbm + 50.0, -128, 127)));
        payload.push_back(info.rssiManufacturer);
        appendUint16(payload, info.rssiDevice);
    }
    return payload;
}

} // namespace tarvo::sim
