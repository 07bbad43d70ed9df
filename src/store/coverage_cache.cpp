#include "store/coverage_cache.h"

#include <algorithm>
#include <limits>

namespace tarvo::store {

namespace {

constexpr record::TimeMs settleMs = 10 * 60'000;
constexpr record::TimeMs rereadMs = 6 * 3600'000;
constexpr record::TimeMs partMs = 7 * 86'400'000LL;
// The first part: everything older than this before the read began.
constexpr record::TimeMs recentMs = 366 * 86'400'000LL;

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

bool CoverageCache::due(record::TimeMs now) const
{
    return next_ || !settled_ || now - readAt_ >= rereadMs || now < readAt_;
}

bool CoverageCache::read(Store& store, record::TimeMs now, std::string& error)
{
    if (!due(now)) return true;
    if (!next_) {
        next_.emplace(station_);
        nextTo_ = std::numeric_limits<record::TimeMs>::min();
        nextAt_ = now;
    }
    const record::TimeMs target = nextAt_ - settleMs;
    const record::TimeMs to = nextTo_ == std::numeric_limits<record::TimeMs>::min()
                                  ? std::min(target, nextAt_ - recentMs)
                                  : std::min(target, nextTo_ + partMs);
    Coverage part = *next_;
    if (!addBetween(store, stationId_, nextTo_, to, part, error)) return false;
    *next_ = std::move(part);
    nextTo_ = to;
    if (nextTo_ < target) return false;
    settled_ = std::move(next_);
    next_.reset();
    settledTo_ = nextTo_;
    readAt_ = nextAt_;
    return true;
}

bool CoverageCache::readAll(Store& store, record::TimeMs now, std::string& error)
{
    for (;;) {
        error.clear();
        if (read(store, now, error)) return true;
        if (!error.empty()) return false;
    }
}

std::optional<Coverage> CoverageCache::allTime(Store& store, record::TimeMs now, std::string& error)
{
    if (!settled_) return std::nullopt;
    const record::TimeMs settled = now - settleMs;
    if (settled > settledTo_) {
        Coverage grown = *settled_;
        if (!addBetween(store, stationId_, settledTo_, settled, grown, error)) return std::nullopt;
        settled_ = std::move(grown);
        settledTo_ = settled;
    }
    Coverage coverage = *settled_;
    if (!addBetween(store, stationId_, settledTo_, now, coverage, error)) return std::nullopt;
    return coverage;
}

} // namespace tarvo::store
