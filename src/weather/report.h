#pragma once

#include <optional>
#include <vector>

#include "weather/sample.h"

namespace tarvo::weather {

// One window's weather, ready for any service (each converts the units).
struct Report {
    TimeMs measured = 0; // the last frame's received time
    int interval_s = 0;  // how long a window the wind values cover
    int frames = 0;
    std::optional<double> wind_avg_kmh;
    std::optional<double> wind_max_kmh; // the largest of gusts and speeds
    std::optional<double> wind_min_kmh;
    std::optional<double> wind_dir_deg; // of the mean wind vector, [0, 360)
    std::optional<double> temp_c;       // the latest
    std::optional<double> humidity_pct; // the latest
    std::optional<double> pressure_hpa; // the latest
};

// The report of a window's samples (in time order, already checked), or
// nullopt when none has a value to send.
std::optional<Report> aggregate(const std::vector<Sample>& samples, int interval_s);

} // namespace tarvo::weather
