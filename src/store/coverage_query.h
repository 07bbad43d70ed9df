#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "store/coverage.h"
#include "store/store.h"

namespace tarvo::store {

// The coverage of the station `stationId` (as its records are stored),
// standing at `station`, from every position it heard before `now`: the
// last 24 hours and all time. nullopt with `error` when the store cannot be
// read.
std::optional<CoverageLayers> stationCoverage(Store& store, std::string_view stationId,
                                              const record::Station& station, record::TimeMs now,
                                              std::string& error);

// The coverage of the station `stationId` from the positions it heard in
// [from, to); nullopt with `error` when the store cannot be read.
std::optional<Coverage> stationCoverage(Store& store, std::string_view stationId,
                                        const record::Station& station, record::TimeMs from,
                                        record::TimeMs to, std::string& error);

} // namespace tarvo::store
