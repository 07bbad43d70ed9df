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

} // namespace tarvo::store
