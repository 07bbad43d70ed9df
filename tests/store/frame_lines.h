#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fanet/encode.h"

// Receiver lines for the history's tests and benchmarks.
namespace tarvo::store::testing {

// "#FNF ..." of a frame, without its LF.
inline std::string frameLine(fanet::Address src, std::uint8_t type, const std::vector<std::uint8_t>& payload)
{
    fanet::FrameFields fields;
    fields.src = src;
    fields.type = type;
    std::string line = fanet::encodeFrameLine(fields, payload);
    line.pop_back();
    return line;
}

// A paraglider's tracking frame.
inline std::string trackingLine(fanet::Address src, double lat, double lon, double alt_m, double speed_kmh,
                                double climb_ms = 0)
{
    fanet::TrackingFix fix;
    fix.latitude = lat;
    fix.longitude = lon;
    fix.aircraftType = fanet::AircraftType::Paraglider;
    fix.altitudeMetres = alt_m;
    fix.speedKmh = speed_kmh;
    fix.climbMetresPerSecond = climb_ms;
    return frameLine(src, fanet::frame_type::kTracking, fanet::encodeTracking(fix));
}

inline std::string nameLine(fanet::Address src, std::string_view name)
{
    return frameLine(src, fanet::frame_type::kName, fanet::encodeName(name));
}

inline std::string groundLine(fanet::Address src, double lat, double lon, fanet::GroundState state)
{
    return frameLine(src, fanet::frame_type::kGroundTracking, fanet::encodeGroundTracking(lat, lon, state));
}

} // namespace tarvo::store::testing
