#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "fanet/protocol.h"

// What one receiver line says, decoded to the letter of the FANET protocol.
// Plain values with their units in their names; text fields hold the radio's
// 8-bit bytes unchanged (Windows-1252), for each consumer to convert safely.
namespace tarvo::fanet {

// Up to 255 raw payload bytes, held without allocating.
struct Payload {
    std::array<std::uint8_t, 255> bytes{};
    std::uint8_t size = 0;
    const std::uint8_t* data() const { return bytes.data(); }
    std::uint8_t operator[](std::size_t i) const { return bytes[i]; }
};

// Type 0: no payload.
struct Ack {};

// Type 1.
struct Tracking {
    Position position;
    bool online = false;
    AircraftType aircraft = AircraftType::Other;
    int alt_m = 0;
    double speed_kmh = 0;
    double climb_ms = 0;
    double heading_deg = 0;
    std::optional<double> turn_rate_dps; // positive clockwise
    std::optional<int> qne_offset_m;     // QNE minus GPS altitude
};

// Type 2: the bytes up to a NUL, if any.
struct Name {
    std::string text;
};

// Type 3: the text up to a NUL, if any.
struct Message {
    std::uint8_t subtype = 0;
    std::string text;
};

// Type 4: ground stations, weather stations, gateways.
struct Service {
    std::uint8_t header = 0;
    std::optional<std::uint8_t> extended_header;
    bool gateway = false;
    bool remote_config = false;
    std::optional<Position> position;
    std::optional<double> temp_c;
    std::optional<double> wind_heading_deg; // where the wind comes from
    std::optional<double> wind_speed_kmh;
    std::optional<double> wind_gust_kmh;
    std::optional<double> humidity_pct;
    std::optional<double> pressure_hpa;
    std::optional<double> battery_pct;
};

// Type 5. Element layout by subtype, see docs/json.md and fanet/decode_landmarks.cpp.
struct LandmarkElement {
    Position position;
    std::optional<double> radius_m; // circles and 3D cylinders
    std::optional<int> alt_m;       // a 3D line's point; a 3D area's or cylinder's bottom
    std::optional<int> alt_top_m;   // a 3D area's or cylinder's top
};
struct Landmarks {
    int ttl_min = 0;
    std::uint8_t subtype = 0;
    std::uint8_t layer = 0;
    std::optional<std::uint8_t> wind_sectors;
    std::vector<LandmarkElement> elements; // subtype 0: the text's position
    std::string text;                      // subtype 0, up to a NUL
};

// Type 6: still in development; the subtype, with the raw payload in the frame.
struct RemoteConfig {
    std::uint8_t subtype = 0;
};

// Type 7.
struct GroundTracking {
    Position position;
    std::uint8_t state = 0; // see GroundState
    bool online = false;
};

// Type 8.
struct HwInfoLegacy {
    std::uint8_t device = 0;
    BuildDate build;
    std::optional<int> uptime_s;
};

// Type 9.
struct Thermal {
    Position position;
    int confidence_pct = 0;
    int alt_m = 0;
    double climb_ms = 0;
    double wind_speed_kmh = 0;
    double wind_heading_deg = 0; // where the wind comes from
};

// Type 10.
struct HwInfo {
    std::uint8_t header = 0;
    std::optional<std::uint8_t> extended_header;
    bool ping_pong = false; // a request: the header bits say what it asks for, no data follows
    std::optional<std::uint8_t> device;
    std::optional<BuildDate> build;
    std::optional<std::uint32_t> icao;
    std::optional<int> uptime_min;
    std::optional<int> rssi_dbm;
    std::optional<Address> rssi_of;
};

// Any other type: the type and raw payload are in the frame.
struct Unknown {};

using Body = std::variant<Ack, Tracking, Name, Message, Service, Landmarks, RemoteConfig, GroundTracking,
                          HwInfoLegacy, Thermal, HwInfo, Unknown>;

// One "#FNF" line. A module in promiscuous mode reports frames addressed to
// other stations too, with their destination and whether the sender asked
// for an acknowledgement.
struct Frame {
    Address src;
    bool broadcast = false;
    std::uint32_t signature = 0;
    std::uint8_t type = 0;
    Payload payload;
    Body body;
    std::optional<Address> dest; // only on a frame overheard on its way to another station
    bool ack_requested = false;  // only with dest
};

// "ack", "tracking", ..., "unknown": the JSON `frame` value of a body.
std::string_view frameName(const Body& body);

// Any other '#' line from the module: "#FNR OK", "#DGV build-...", ...
struct ReceiverReply {
    std::string code;                // the three letters after '#'
    std::vector<std::string> fields; // comma-separated fields after the space
};

enum class ErrorKind : std::uint8_t {
    Malformed, // the line breaks the receiver's line rules
    Length,    // the length field differs from the payload's byte count
    Short,     // the payload is shorter than its frame type needs
};
// "malformed", "length", "short"
std::string_view errorKindName(ErrorKind kind);

// A line that could not be decoded, with what could be read of it.
struct Error {
    ErrorKind kind = ErrorKind::Malformed;
    std::string detail; // readable, names what is wrong
    std::optional<Address> src;
    std::optional<std::uint8_t> type;
    std::optional<Payload> payload;
};

using Decoded = std::variant<Frame, ReceiverReply, Error>;

// Decodes one receiver line, given without its line end (no LF, no CR before
// it). Never throws, never reads outside `line`: anything that breaks the
// rules comes back as an Error.
Decoded decodeLine(std::string_view line);

} // namespace tarvo::fanet
