#pragma once

#include <cstddef>
#include <cstdint>
#include <variant>

#include "fanet/record.h"

// The payload readers, one per frame type, and the table that picks one.
// Internal to fanet/: decodeLine is the public way in.
namespace tarvo::fanet {

// A payload too short for its type: the bytes it would need.
struct NeedBytes {
    std::size_t bytes = 0;
};
using PayloadResult = std::variant<Body, NeedBytes>;

// Each reads only inside `payload`; bytes past what the type defines are ignored.
PayloadResult readAck(const Payload& payload);
PayloadResult readTracking(const Payload& payload);
PayloadResult readName(const Payload& payload);
PayloadResult readMessage(const Payload& payload);
PayloadResult readService(const Payload& payload);
PayloadResult readLandmarks(const Payload& payload);
PayloadResult readRemoteConfig(const Payload& payload);
PayloadResult readGroundTracking(const Payload& payload);
PayloadResult readHwInfoLegacy(const Payload& payload);
PayloadResult readThermal(const Payload& payload);
PayloadResult readHwInfo(const Payload& payload);

// The decoder for `type` (Unknown for a type without one).
PayloadResult readPayload(std::uint8_t type, const Payload& payload);

// "tracking", "ground_tracking", ... for a type number; "unknown" for others.
std::string_view typeName(std::uint8_t type);

} // namespace tarvo::fanet
