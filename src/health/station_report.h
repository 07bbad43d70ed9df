#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "record/record.h"
#include "site/station.h"

namespace tarvo::health {

// What a station says of itself to others (MQTT: tarvo/<station>/status):
// who and where it is, whether it is online, and how its records fare. The
// publisher fills it from its own figures; a merge reads it back from the
// broker, where every member may be missing, and the map shows it as a
// receiver.
struct StationReport {
    std::string station; // a station id: letters, digits, '.', '_', '-'
    bool online = false;
    std::optional<record::TimeMs> time;    // when it was sent, by the station's clock
    std::string version;                   // tarvo-cli's version; printable ASCII
    std::optional<record::TimeMs> started; // when the station started
    std::optional<std::int64_t> uptime_s;
    std::optional<record::Station> position;
    // Counts since the start, each when known.
    std::optional<std::uint64_t> records;   // '#' lines received
    std::optional<std::uint64_t> frames;    // of them FANET frames
    std::optional<std::uint64_t> published; // records the broker has taken
    std::optional<std::uint64_t> dropped;   // records dropped from a full queue (its broker away)
    std::optional<std::uint64_t> queued;    // records waiting for the broker now
};

} // namespace tarvo::health
