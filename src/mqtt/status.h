#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "health/station_report.h"

namespace tarvo::mqtt {

// The status as published on tarvo/<station>/status (retained).
using health::StationReport;

// The status as one JSON object; members left out when unknown.
std::string statusJson(const StationReport& status);

// A status read back from the broker, where anyone may have written it:
// nullopt with `error` when it is not a JSON object with a boolean
// "online". A position out of range, a version that is not a short line
// of printable ASCII, or a count that is no whole number is left out; a
// count or uptime past 2^53 - 1 (the most a page holds exactly) is taken
// as that. The station is the topic's, not the payload's.
std::optional<StationReport> readStatusJson(std::string_view json, std::string_view station,
                                            std::string& error);

} // namespace tarvo::mqtt
