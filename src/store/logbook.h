#pragma once

#include <optional>
#include <string>
#include <vector>

#include "site/station.h"
#include "store/flights.h"
#include "store/store.h"

namespace tarvo::store {

// One flight of the logbook, with what an IGC file of it needs.
struct LogbookFlight {
    fanet::Address address;
    std::string name; // the sender's last name, raw 8-bit bytes; "" for none
    fanet::AircraftType aircraft = fanet::AircraftType::Other; // as last reported in the flight
    Flight flight;
    std::vector<Fix> fixes; // the flight's own, from takeoff to landing, in time order
};

// The flights of every aircraft whose positions the store holds for
// [from, to) (a UTC day: from its midnight, 24 hours), ordered by sender,
// then takeoff. Positions of one sender heard by several stations count
// once per millisecond. nullopt with `error` when the store cannot be read.
std::optional<std::vector<LogbookFlight>> logbook(Store& store, record::TimeMs from, record::TimeMs to,
                                                  const std::optional<record::Station>& station,
                                                  std::string& error, const FlightRules& rules = {});

} // namespace tarvo::store
