#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "http/listen_address.h"
#include "live/station.h"

namespace CLI {
class App;
}

namespace tarvo::cli {

// The options every live source takes (monitor, follow, replay): what to do
// with the records besides the log. Each feature adds its own options here
// and its consumer in live_run.cpp.
struct LiveOptions {
    bool bytes = false;          // text format: the display lines' bytes unchanged
    std::string format = "text"; // text | json
    std::string journalPath;     // append JSON records with times here
    std::optional<live::Station> station;
    bool table = false;                      // a full-screen traffic table instead of the text output
    double aircraftTtlMin = 10;              // the traffic state forgets aircraft not heard for this long
    double stationTtlMin = 30;               // ... and service stations
    std::optional<http::ListenAddress> http; // serve the live map here
    // The OGN uplink (ogn/): on when ognCallsign is set.
    std::string ognCallsign;
    std::string aprsHost = "aprs.glidernet.org";
    std::uint16_t aprsPort = 14580;
    double ognIntervalS = 5;      // at most one position per aircraft this often
    bool ognVerbose = false;      // connection events, server lines and counts on stderr
    std::vector<int> ognTimingMs; // hidden, for tests: reconnect first, max, silence, beacon
};

// Adds the options above to a live source's subcommand.
void addLiveOptions(CLI::App& command, LiveOptions& options);

} // namespace tarvo::cli
