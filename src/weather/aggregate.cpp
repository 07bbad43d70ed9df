#include "weather/report.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tarvo::weather {

std::optional<Report> aggregate(const std::vector<Sample>& samples, int interval_s)
{
    Report report;
    report.interval_s = interval_s;
    double speedSum = 0;
    int speeds = 0;
    // The mean of the wind vectors, weighted by speed; calm frames alone
    // still have a direction, so their unit vectors are kept apart.
    double east = 0, north = 0, unitEast = 0, unitNorth = 0;
    bool any = false;
    for (const Sample& s : samples) {
        if (s.empty()) continue;
        any = true;
        ++report.frames;
        report.measured = s.time;
        if (s.wind_speed_kmh) {
            const double speed = *s.wind_speed_kmh;
            speedSum += speed;
            ++speeds;
            const double gust = std::max(speed, s.wind_gust_kmh.value_or(speed));
            report.wind_max_kmh = std::max(report.wind_max_kmh.value_or(gust), gust);
            report.wind_min_kmh = std::min(report.wind_min_kmh.value_or(speed), speed);
            if (s.wind_dir_deg) {
                const double a = *s.wind_dir_deg * std::numbers::pi / 180.0;
                east += speed * std::sin(a);
                north += speed * std::cos(a);
                unitEast += std::sin(a);
                unitNorth += std::cos(a);
            }
        }
        if (s.temp_c) report.temp_c = s.temp_c;
        if (s.humidity_pct) report.humidity_pct = s.humidity_pct;
        if (s.pressure_hpa) report.pressure_hpa = s.pressure_hpa;
    }
    if (!any) return std::nullopt;
    if (speeds > 0) report.wind_avg_kmh = speedSum / speeds;
    if (std::hypot(east, north) < 1e-9) {
        east = unitEast;
        north = unitNorth;
    }
    if (std::hypot(east, north) > 1e-9) {
        double deg = std::atan2(east, north) * 180.0 / std::numbers::pi;
        if (deg < 0) deg += 360.0;
        if (deg >= 360.0) deg -= 360.0;
        report.wind_dir_deg = deg;
    }
    return report;
}

} // namespace tarvo::weather
