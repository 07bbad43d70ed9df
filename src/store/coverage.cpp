#include "store/coverage.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "traffic/traffic_state.h"

namespace tarvo::store {

namespace {

constexpr double rowDeg = 0.01;

std::int32_t cellsInRow(std::int32_t row)
{
    const double middle = (row + 0.5) * rowDeg * std::numbers::pi / 180.0;
    return std::max<std::int32_t>(1,
                                  static_cast<std::int32_t>(std::lround(360.0 / rowDeg * std::cos(middle))));
}

} // namespace

CellKey cellOf(fanet::Position position)
{
    // The division's rounding may put a position just across an edge that
    // cellBounds draws; the bounds decide, so that a cell holds what it shows.
    const double lat = std::clamp(position.lat_deg, -90.0, 90.0 - 1e-9);
    CellKey key;
    key.row = static_cast<std::int32_t>(std::floor(lat / rowDeg));
    if (lat < key.row * rowDeg) --key.row;
    if (lat >= (key.row + 1) * rowDeg) ++key.row;
    const std::int32_t n = cellsInRow(key.row);
    const double width = 360.0 / n;
    // In [-180, 180), unchanged when it is there already: compared below
    // with the edges exactly as cellBounds computes them.
    double lon = position.lon_deg;
    if (lon < -180.0 || lon >= 180.0) {
        lon = std::fmod(lon + 180.0, 360.0);
        lon = (lon < 0 ? lon + 360.0 : lon) - 180.0;
        if (lon >= 180.0) lon = -180.0;
    }
    key.col = std::clamp(static_cast<std::int32_t>(std::floor((lon + 180.0) / width)), 0, n - 1);
    if (key.col > 0 && lon < -180.0 + key.col * width) --key.col;
    if (key.col < n - 1 && lon >= -180.0 + (key.col + 1) * width) ++key.col;
    return key;
}

CellBounds cellBounds(CellKey key)
{
    const double width = 360.0 / cellsInRow(key.row);
    return {key.row * rowDeg, (key.row + 1) * rowDeg, -180.0 + key.col * width,
            -180.0 + (key.col + 1) * width};
}

void Coverage::add(fanet::Position position, std::optional<int> alt_m, record::TimeMs time)
{
    Cell& cell = cells_[cellOf(position)];
    ++cell.count;
    if (alt_m && (!cell.lowestAlt_m || *alt_m < *cell.lowestAlt_m)) cell.lowestAlt_m = alt_m;

    const fanet::Position station{station_.lat_deg, station_.lon_deg};
    const double distance = traffic::distanceKm(station, position);
    const auto sector = std::min(
        sectorCount - 1, static_cast<int>(traffic::bearingDeg(station, position) / (360.0 / sectorCount)));
    std::optional<Reach>& reach = reach_[static_cast<std::size_t>(sector)];
    if (!reach || distance > reach->distance_km) reach = Reach{distance, position, alt_m, time};
}

} // namespace tarvo::store
