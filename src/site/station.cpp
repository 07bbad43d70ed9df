#include "site/station.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace tarvo::record {

namespace {

std::optional<double> number(std::string_view text)
{
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc{} || ptr != end || text.empty() || !std::isfinite(value)) return std::nullopt;
    return value;
}

} // namespace

std::optional<Station> parseStation(std::string_view text, std::string& error)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        parts.push_back(
            text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    if (parts.size() < 2 || parts.size() > 3) {
        error = "expected LAT,LON or LAT,LON,ALT_M";
        return std::nullopt;
    }
    const auto lat = number(parts[0]);
    const auto lon = number(parts[1]);
    if (!lat || *lat < -90 || *lat > 90) {
        error = "latitude must be a number of degrees from -90 to 90";
        return std::nullopt;
    }
    if (!lon || *lon < -180 || *lon > 180) {
        error = "longitude must be a number of degrees from -180 to 180";
        return std::nullopt;
    }
    Station station{*lat, *lon, std::nullopt};
    if (parts.size() == 3) {
        const auto alt = number(parts[2]);
        if (!alt || *alt < -500 || *alt > 9000) {
            error = "altitude must be a number of metres from -500 to 9000";
            return std::nullopt;
        }
        station.alt_m = *alt;
    }
    return station;
}

} // namespace tarvo::record
