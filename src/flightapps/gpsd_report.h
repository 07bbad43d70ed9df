#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "flightapps/own_position.h"
#include "record/record.h"

// gpsd's JSON reports, one object a line: what the own position needs from
// them. The daemon is asked with ?WATCH={"enable":true,"json":true}.
namespace tarvo::flightapps::gpsd {

// What gpsd is asked once connected, with its LF.
inline constexpr std::string_view kWatch = "?WATCH={\"enable\":true,\"json\":true}\n";

// One time-position-velocity report (class "TPV").
struct Tpv {
    int mode = 0; // 0 unknown, 1 no fix, 2 2D, 3 3D
    std::optional<double> lat_deg;
    std::optional<double> lon_deg;
    std::optional<double> alt_m;    // above sea level: altMSL, or alt from older daemons
    std::optional<double> speed_ms; // over ground
    std::optional<double> track_deg;
    std::optional<double> climb_ms;
    std::optional<record::TimeMs> time;
};

// The TPV report in `line`; nullopt for any other class or a line that is
// not a JSON object. Never throws; values of the wrong type or out of range
// are taken as missing.
std::optional<Tpv> parseTpv(std::string_view line);

// The own position a report gives: with a 2D or 3D fix and a position;
// nullopt otherwise (no fix yet, or lost).
std::optional<OwnPosition> ownPosition(const Tpv& tpv);

} // namespace tarvo::flightapps::gpsd
