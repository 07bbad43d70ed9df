#pragma once

#include <optional>

#include "record/record.h"

namespace tarvo::flightapps {

// Where the flight app's own aircraft is: the station that stands still, or
// a moving receiver's GPS.
struct OwnPosition {
    double lat_deg = 0;
    double lon_deg = 0;
    std::optional<double> alt_m;     // above sea level; without it no relative heights
    std::optional<double> speed_ms;  // over ground; a station's is 0
    std::optional<double> track_deg; // true, 0 = north; unknown when standing still
    std::optional<double> climb_ms;  //
    bool airborne = false;           // a station is on the ground
};

} // namespace tarvo::flightapps
