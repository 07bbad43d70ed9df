#include "weather/sample.h"

#include <cmath>

namespace tarvo::weather {

namespace {

// The 7-bit speed fields in 0.2 km/h with scale x5 top out at 127 km/h:
// that code says "off the scale", not a measurement.
constexpr double maxWindKmh = 127.0;

bool within(const std::optional<double>& value, double low, double high)
{
    return std::isfinite(*value) && *value >= low && *value <= high;
}

// Clears `value` unless it lies in [low, high]; 1 if it was cleared.
int keepWithin(std::optional<double>& value, double low, double high)
{
    if (!value || within(value, low, high)) return 0;
    value.reset();
    return 1;
}

} // namespace

Sample sampleFromService(const fanet::Service& service, TimeMs time)
{
    Sample sample;
    sample.time = time;
    sample.wind_dir_deg = service.wind_heading_deg;
    sample.wind_speed_kmh = service.wind_speed_kmh;
    sample.wind_gust_kmh = service.wind_gust_kmh;
    sample.temp_c = service.temp_c;
    sample.humidity_pct = service.humidity_pct;
    sample.pressure_hpa = service.pressure_hpa;
    return sample;
}

int withholdImplausible(Sample& sample)
{
    int withheld = 0;
    // The wind is one reading: speed, gust and direction stand or fall together.
    const bool windBad =
        (sample.wind_speed_kmh && !within(sample.wind_speed_kmh, 0, maxWindKmh - 0.05)) ||
        (sample.wind_gust_kmh && !within(sample.wind_gust_kmh, 0, maxWindKmh - 0.05)) ||
        (sample.wind_dir_deg && !within(sample.wind_dir_deg, 0, 360)) ||
        (sample.wind_speed_kmh && sample.wind_gust_kmh && *sample.wind_gust_kmh < *sample.wind_speed_kmh);
    if (windBad) {
        withheld += static_cast<int>(sample.wind_speed_kmh.has_value()) +
                    static_cast<int>(sample.wind_gust_kmh.has_value()) +
                    static_cast<int>(sample.wind_dir_deg.has_value());
        sample.wind_speed_kmh.reset();
        sample.wind_gust_kmh.reset();
        sample.wind_dir_deg.reset();
    }
    // A direction without a speed says nothing a report can use.
    if (!sample.wind_speed_kmh) sample.wind_dir_deg.reset();
    withheld += keepWithin(sample.temp_c, -60, 60);
    withheld += keepWithin(sample.humidity_pct, 0, 100);
    withheld += keepWithin(sample.pressure_hpa, 300, 1100);
    return withheld;
}

} // namespace tarvo::weather
