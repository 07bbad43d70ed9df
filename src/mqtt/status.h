#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "record/record.h"
#include "site/station.h"

namespace tarvo::mqtt {

// What a station says about itself on tarvo/<station>/status (retained):
// who and where it is, whether it is online, and how its records fare.
struct StationStatus {
    std::string station;
    bool online = false;
    std::optional<record::TimeMs> time;    // when it was sent, by the station's clock
    std::string version;                   // tarvo-cli's version
    std::optional<record::TimeMs> started; // when the station started
    std::optional<std::int64_t> uptime_s;
    std::optional<record::Station> position;
    // Counts since the start, each when known.
    std::optional<std::uint64_t> records;   // '#' lines received
    std::optional<std::uint64_t> frames;    // of them FANET frames
    std::optional<std::uint64_t> published; // records the broker has taken
    std::optional<std::uint64_t> dropped;   // records dropped from a full queue
    std::optional<std::uint64_t> queued;    // records waiting for the broker now
};

// The status as one JSON object; members left out when unknown.
std::string statusJson(const StationStatus& status);

// A status read back from the broker, where anyone may have written it:
// nullopt with `error` when it is not a JSON object with a boolean
// "online". A position out of range, a version that is not a short line
// of printable ASCII, or a count that is no whole number is left out; a
// count or uptime past 2^53 - 1 (the most a page holds exactly) is taken
// as that. The station is the topic's, not the payload's.
std::optional<StationStatus> readStatusJson(std::string_view json, std::string_view station,
                                            std::string& error);

} // namespace tarvo::mqtt
