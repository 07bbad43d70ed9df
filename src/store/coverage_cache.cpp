#include "store/coverage_cache.h"

#include <limits>

namespace tarvo::store {

namespace {

constexpr record::TimeMs settleMs = 10 * 60'000;
constexpr record::TimeMs rereadMs = 3600'000;

bool addBetween(Store& store, const std::string& stationId, record::TimeMs from, record::TimeMs to,
                Coverage& coverage, std::string& error)
{
    if (from >= to) return true;
    const Store::PositionQuery query{
        from, to, stationId,
        from == std::numeric_limits<record::TimeMs>::min() ? Store::Order::Any : Store::Order::ByTime};
    return store.forEachPosition(
        query,
        [&](const StoredPosition& p) {
            coverage.add(p.fix.position, p.altitudeKnown ? std::optional<int>(p.fix.alt_m) : std::nullopt,
                         p.fix.time);
        },
        error);
}

} // namespace

std::optional<Coverage> CoverageCache::allTime(Store& store, record::TimeMs now, std::string& error)
{
    const record::TimeMs settled = now - settleMs;
    if (!settled_ || now - readAt_ >= rereadMs || settled < settledTo_) {
        settled_.reset();
        Coverage fresh(station_);
        if (!addBetween(store, stationId_, std::numeric_limits<record::TimeMs>::min(), settled, fresh, error))
            return std::nullopt;
        settled_ = std::move(fresh);
        settledTo_ = settled;
        readAt_ = now;
    } else if (!addBetween(store, stationId_, settledTo_, settled, *settled_, error)) {
        // Part of the span may be in: read it all again next time.
        settled_.reset();
        return std::nullopt;
    } else {
        settledTo_ = settled;
    }
    Coverage coverage = *settled_;
    if (!addBetween(store, stationId_, settledTo_, now, coverage, error)) return std::nullopt;
    return coverage;
}

} // namespace tarvo::store
