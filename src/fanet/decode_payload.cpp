// The table of payload decoders by frame type, and the two that need no file
// of their own:
//
// Type 0, ACK:                   no payload (bytes, if any, are ignored)
// Type 6, remote configuration:  [0] subtype | [1..] still in development, kept raw in the frame
#include <array>

#include "fanet/payload_reader.h"
#include "fanet/payload_readers.h"

namespace tarvo::fanet {

PayloadResult readAck(const Payload&)
{
    return Body{Ack{}};
}

PayloadResult readRemoteConfig(const Payload& payload)
{
    PayloadReader in(payload);
    if (!in.has(1)) return NeedBytes{1};
    return Body{RemoteConfig{in.u8()}};
}

namespace {

struct FrameType {
    std::string_view name;
    PayloadResult (*decode)(const Payload&);
};

// Indexed by type number; the names are the JSON `frame` values.
constexpr std::array<FrameType, 11> kTypes{{
    {"ack", readAck},
    {"tracking", readTracking},
    {"name", readName},
    {"message", readMessage},
    {"service", readService},
    {"landmarks", readLandmarks},
    {"remote_config", readRemoteConfig},
    {"ground_tracking", readGroundTracking},
    {"hw_info_legacy", readHwInfoLegacy},
    {"thermal", readThermal},
    {"hw_info", readHwInfo},
}};

// Body holds one alternative per known type, in type order, then Unknown.
static_assert(std::variant_size_v<Body> == kTypes.size() + 1);
static_assert(std::is_same_v<std::variant_alternative_t<7, Body>, GroundTracking>);
static_assert(std::is_same_v<std::variant_alternative_t<10, Body>, HwInfo>);

} // namespace

PayloadResult readPayload(std::uint8_t type, const Payload& payload)
{
    if (type < kTypes.size()) return kTypes[type].decode(payload);
    return Body{Unknown{}};
}

std::string_view typeName(std::uint8_t type)
{
    return type < kTypes.size() ? kTypes[type].name : "unknown";
}

std::string_view frameName(const Body& body)
{
    return body.index() < kTypes.size() ? kTypes[body.index()].name : "unknown";
}

} // namespace tarvo::fanet
