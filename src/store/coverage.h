#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <map>
#include <optional>

#include "fanet/protocol.h"
#include "record/record.h"
#include "site/station.h"

namespace tarvo::store {

// The coverage grid: rows of 0.01 degree of latitude (about 1.11 km), row r
// covering [r * 0.01, (r + 1) * 0.01); each row cut into
// n = max(1, round(36000 * cos(latitude of the row's middle))) cells of
// 360 / n degrees of longitude from -180 east, so that every cell is about
// 1.11 km wide too, from the equator to the poles. A cell is named by its
// row and its column in the row.
struct CellKey {
    std::int32_t row = 0;
    std::int32_t col = 0;
    friend auto operator<=>(const CellKey&, const CellKey&) = default;
};
struct CellBounds {
    double south_deg, north_deg, west_deg, east_deg;
};
CellKey cellOf(fanet::Position position);
CellBounds cellBounds(CellKey key);

struct Cell {
    std::uint64_t count = 0;        // positions heard in it
    std::optional<int> lowestAlt_m; // the lowest altitude heard there (ground tracking has none)
};

// The farthest position heard in one sector of 5 degrees of bearing from the
// station (sector 0: bearings 0 to 5, clockwise from north).
struct Reach {
    double distance_km = 0;
    fanet::Position position;
    std::optional<int> alt_m;
    record::TimeMs time = 0;
};
inline constexpr int sectorCount = 72;

// What one station heard where: cells and the reach per sector.
class Coverage {
  public:
    explicit Coverage(record::Station station) : station_(station) {}

    void add(fanet::Position position, std::optional<int> alt_m, record::TimeMs time);

    const record::Station& station() const { return station_; }
    const std::map<CellKey, Cell>& cells() const { return cells_; }
    const std::array<std::optional<Reach>, sectorCount>& reach() const { return reach_; }

  private:
    record::Station station_;
    std::map<CellKey, Cell> cells_;
    std::array<std::optional<Reach>, sectorCount> reach_{};
};

// The two layers the map shows: the last 24 hours before `now`, and all time.
class CoverageLayers {
  public:
    CoverageLayers(record::Station station, record::TimeMs now)
        : lastDay_(station), allTime_(station), since_(now - 86'400'000)
    {
    }

    void add(fanet::Position position, std::optional<int> alt_m, record::TimeMs time)
    {
        allTime_.add(position, alt_m, time);
        if (time >= since_) lastDay_.add(position, alt_m, time);
    }

    const Coverage& lastDay() const { return lastDay_; }
    const Coverage& allTime() const { return allTime_; }

  private:
    Coverage lastDay_;
    Coverage allTime_;
    record::TimeMs since_;
};

} // namespace tarvo::store
