#pragma once

#include <cstddef>
#include <cstdint>
#include <variant>

#include "fanet/record.h"

// The payload decoders, one per frame type, and the table that picks one.
// Internal to fanet/: decodeLine is the public way in.
namespace tarvo::fanet {

// A payload too short for its type: the bytes it would need.
struct NeedBytes {
    std::size_t bytes = 0;
};
using PayloadResult = std::variant<Body, NeedBytes>;

// Each reads only inside `payload`; bytes past what the type defines are ignored.
PayloadResult decodeAck(const Payload& payload);
PayloadResult decodeTracking(const Payload& payload);
PayloadResult decodeName(const Payload& payload);
PayloadResult decodeMessage(const Payload& payload);
PayloadResult decodeService(const Payload& payload);
PayloadResult decodeLandmarks(const Payload& payload);
PayloadResult decodeRemoteConfig(const Payload& payload);
PayloadResult decodeGroundTracking(const Payload& payload);
PayloadResult decodeHwInfoLegacy(const Payload& payload);
PayloadResult decodeThermal(const Payload& payload);
PayloadResult decodeHwInfo(const Payload& payload);

// The decoder for `type` (Unknown for a type without one).
PayloadResult decodePayload(std::uint8_t type, const Payload& payload);

// "tracking", "ground_tracking", ... for a type number; "unknown" for others.
std::string_view typeName(std::uint8_t type);

} // namespace tarvo::fanet
