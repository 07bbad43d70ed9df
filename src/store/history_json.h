#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "store/logbook.h"
#include "store/store.h"

namespace tarvo::store {

// The day's logbook as JSON (docs/store.md): the date, and each flight with
// its sender, name (radio text, as UTF-8), aircraft, takeoff and landing
// (ISO times, each with whether it was seen), duration, highest altitude,
// farthest distance and count of positions.
std::string logbookJson(const std::vector<LogbookFlight>& flights, const std::string& day);

// The positions of a period as JSON for the map's replay: the period asked
// for, its senders' names, and each position as
// [time_ms, sender, lat, lon, alt_m or null, aircraft or null, speed_kmh, climb_ms]
// in time order. `next` is when the positions left out begin, when the
// period held more than were given.
std::string historyJson(record::TimeMs from, record::TimeMs to, const std::vector<StoredPosition>& positions,
                        const std::map<fanet::Address, std::string>& names,
                        std::optional<record::TimeMs> next);

} // namespace tarvo::store
