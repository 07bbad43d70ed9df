#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "sim/field_encoding.h"

namespace tarvo::sim {

// Hardware info, old form (frame type 8, 3 bytes, 5 with the uptime):
//   [device type] [build lo][build hi] ([uptime lo][uptime hi])
//   build: see buildDateWord; uptime: bits 15..4 in 30 s steps, bits 3..0 0
struct LegacyHardwareInfo {
    std::uint8_t deviceType = 0;
    BuildDate build;
    std::optional<double> uptimeSeconds; // 0 .. 122850
};
std::vector<std::uint8_t> encodeHardwareInfoLegacy(const LegacyHardwareInfo& info);

// Hardware info (frame type 10):
//   [header] ([extended header]) ([device type][build lo][build hi])
//   ([icao0][icao1][icao2]) ([uptime lo][uptime hi]) ([rssi][manufacturer]
//   [device lo][device hi])
//   header: bit 7 ping-pong request, 6 device type and build date, 5 ICAO
//   address, 4 uptime in minutes, 3 signal strength (dBm + 50, signed) with
//   the address of the station it was measured on, 0 extended header.
// The header follows from which values are present.
struct HardwareInfo {
    bool pingPong = false;
    std::optional<std::uint8_t> extendedHeader;
    std::optional<std::uint8_t> deviceType; // with build: bit 6
    BuildDate build;
    std::optional<std::uint32_t> icaoAddress; // 24 bits, little endian
    std::optional<double> uptimeMinutes;      // 0 .. 65535
    std::optional<double> rssiDbm;            // -178 .. 77; with the station:
    std::uint8_t rssiManufacturer = 0;
    std::uint16_t rssiDevice = 0;
};
std::vector<std::uint8_t> encodeHardwareInfo(const HardwareInfo& info);

} // namespace tarvo::sim
