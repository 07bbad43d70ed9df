#pragma once

#include <cstdint>
#include <optional>

#include "fanet/record.h"

namespace tarvo::weather {

// Milliseconds since 1970-01-01T00:00:00Z, as the run's clock gives them.
using TimeMs = std::int64_t;

// What one weather frame said, in the units FANET carries.
struct Sample {
    TimeMs time = 0;                    // when the frame was received: when it was measured
    std::optional<double> wind_dir_deg; // where the wind comes from
    std::optional<double> wind_speed_kmh;
    std::optional<double> wind_gust_kmh;
    std::optional<double> temp_c;
    std::optional<double> humidity_pct;
    std::optional<double> pressure_hpa;

    bool empty() const { return !wind_speed_kmh && !temp_c && !humidity_pct && !pressure_hpa; }
};

// The weather of a service frame received at `time`.
Sample sampleFromService(const fanet::Service& service, TimeMs time);

// Takes out of `sample` every value that FANET cannot carry or the air
// cannot have (the encodings' largest codes, humidity over 100 %, a gust
// below the speed, 150 °C, a peer's 2147483647) and says how many it took.
int withholdImplausible(Sample& sample);

} // namespace tarvo::weather
