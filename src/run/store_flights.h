#pragma once

#include <optional>
#include <string>
#include <vector>

#include "site/station.h"
#include "store/logbook.h"

namespace tarvo::run {

// Where the logbook and the IGC export find their flights: the journals
// given, or else the store; one UTC day, or (journals only) all of them.
struct FlightSource {
    std::string store;
    std::vector<std::string> inputs;
    std::string date; // YYYY-MM-DD; empty: today from the store, everything from journals
    std::optional<record::Station> station;
    std::vector<std::string> only; // MM:DDDD
};

// The flights, ordered by sender, then takeoff; nullopt after saying why on
// standard error as `command`, with the exit status in `status`.
std::optional<std::vector<store::LogbookFlight>> loadFlights(const FlightSource& source,
                                                             const std::string& command, int& status);

} // namespace tarvo::run
