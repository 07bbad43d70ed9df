#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvo::record {

// Where the receiver stands: for distances and bearings, and as an OGN
// station's position.
struct Station {
    double lat_deg = 0;
    double lon_deg = 0;
    std::optional<double> alt_m;
};

// "LAT,LON" or "LAT,LON,ALT_M", decimal degrees (north and east positive).
// On failure `error` says what is wrong.
std::optional<Station> parseStation(std::string_view text, std::string& error);

} // namespace tarvo::record
