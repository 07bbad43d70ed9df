#include "store/coverage_query.h"

#include <limits>

namespace tarvo::store {

std::optional<CoverageLayers> stationCoverage(Store& store, std::string_view stationId,
                                              const record::Station& station, record::TimeMs now,
                                              std::string& error)
{
    CoverageLayers layers(station, now);
    const Store::PositionQuery query{std::numeric_limits<record::TimeMs>::min(), now, std::string(stationId),
                                     Store::Order::Any};
    const bool read = store.forEachPosition(
        query,
        [&](const StoredPosition& p) {
            layers.add(p.fix.position, p.altitudeKnown ? std::optional<int>(p.fix.alt_m) : std::nullopt,
                       p.fix.time);
        },
        error);
    if (!read) return std::nullopt;
    return layers;
}

std::optional<Coverage> stationCoverage(Store& store, std::string_view stationId,
                                        const record::Station& station, record::TimeMs from,
                                        record::TimeMs to, std::string& error)
{
    Coverage coverage(station);
    // By time: the index on time reads a short span of a long history alone.
    const Store::PositionQuery query{from, to, std::string(stationId), Store::Order::ByTime};
    const bool read = store.forEachPosition(
        query,
        [&](const StoredPosition& p) {
            coverage.add(p.fix.position, p.altitudeKnown ? std::optional<int>(p.fix.alt_m) : std::nullopt,
                         p.fix.time);
        },
        error);
    if (!read) return std::nullopt;
    return coverage;
}

} // namespace tarvo::store
