#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "http/listen_address.h"
#include "net/address.h"
#include "run/mqtt_options.h"
#include "site/station.h"

namespace tarvo::run {

// The options every live source takes (monitor, follow, replay): what to do
// with the records besides the log. Their consumers are made in
// live_run.cpp.
struct LiveOptions {
    bool bytes = false;          // text format: the display lines' bytes unchanged
    std::string format = "text"; // text | json | none (send says its own words there)
    std::string journalPath;     // append JSON records with times here
    std::string journalDir;      // ... or to one file per UTC day in this folder
    int keepDays = 0;            // daily files of older days are removed; 0 keeps all
    std::optional<record::Station> station;
    bool table = false;                      // a full-screen traffic table instead of the text output
    double aircraftTtlMin = 10;              // the traffic state forgets aircraft not heard for this long
    double stationTtlMin = 30;               // ... and service stations
    std::optional<http::ListenAddress> http; // serve the live map here
    std::vector<std::string> httpHosts;      // host names the map answers besides its address
    // The OGN uplink (ogn/): on when ognCallsign is set.
    std::string ognCallsign;
    std::optional<net::HostPort> aprsServer; // OGN's own unless given
    double ognIntervalS = 5;                 // at most one position per aircraft this often
    bool ognVerbose = false;                 // connection events, server lines and counts on stderr
    std::vector<int> ognTimingMs;            // hidden, for tests: reconnect first, max, silence, beacon
    MqttOptions mqtt;                        // publishing to an MQTT broker (mqtt_options.h)
    std::string statusFile;                  // /api/status's JSON, replaced each second
    std::string storePath;                   // every record into this history store (docs/store.md)
    int storeKeepDays = 0;                   // the store's rows of older days are removed; 0 keeps all
    int storeMaxMb = 0; // a SQLite store's file grows to this at most; 0: the disk's room
    // The flight apps' feeds (flightapps/): FLARM NMEA and the #FNF lines
    // served over TCP, GDL90 sent over UDP; the own position from gpsd
    // where the station moves.
    std::optional<http::ListenAddress> nmea;
    std::optional<http::ListenAddress> fanetLines;
    std::optional<net::HostPort> gdl90;
    std::optional<net::HostPort> gpsd;
    // The weather gateway (weather/): on when the --config file has a
    // [weather] section, which the outlet reads from weatherConfig.
    std::string weatherConfig;
    std::vector<int> weatherTimingMs; // hidden, for tests: every service's interval
    // The station's own weather (monitor's --weather-file), for the
    // section's "own" routes; none elsewhere.
    std::string ownWeatherFile;
};

// Empty where the weather gateway is built; what the Windows build says to a
// [weather] section otherwise.
std::string checkWeatherAvailable();

} // namespace tarvo::run
