#pragma once

#include <optional>
#include <string>

#include "store/coverage.h"
#include "store/store.h"

namespace tarvo::store {

// One station's coverage over all time, for a map asked again and again: the
// settled part of the history is read once and then only what came after
// it, so an answer costs the new positions, not the season. The last
// minutes are read fresh every time (a live store writes them a tick late);
// everything is read again every hour, so that a prune or an import of old
// journals shows too. Used by one thread.
class CoverageCache {
  public:
    CoverageCache(std::string stationId, record::Station station)
        : stationId_(std::move(stationId)), station_(station)
    {
    }

    // Every position the station heard before `now`; nullopt with `error`
    // when the store cannot be read.
    std::optional<Coverage> allTime(Store& store, record::TimeMs now, std::string& error);

  private:
    std::string stationId_;
    record::Station station_;
    std::optional<Coverage> settled_; // positions before settledTo_
    record::TimeMs settledTo_ = 0;
    record::TimeMs readAt_ = 0; // when settled_ was read in full
};

} // namespace tarvo::store
