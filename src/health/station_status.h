#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fanet/record.h"
#include "record/record.h"

namespace tarvo::health {

// The station's health: one set of figures that GET /api/status shows as
// JSON and GET /metrics in Prometheus' text format (docs/http.md).
struct StationStatus {
    std::string version;
    record::TimeMs startedMs = 0;
    record::TimeMs nowMs = 0;

    // The input: a serial port (monitor) or a file; its state "open",
    // "closed" (unplugged, being waited for) or "file".
    std::string input;
    std::string inputState;
    std::uint64_t inputLost = 0;           // the receiver went away
    std::uint64_t inputSilenceReopens = 0; // closed and opened again after silence

    std::optional<record::TimeMs> lastLineMs;
    std::uint64_t lines = 0;                      // every completed line
    std::map<std::string, std::uint64_t> records; // by kind: a frame's name, "reply", "error"
    std::map<std::string, std::uint64_t> errors;  // undecodable lines by error kind

    // Lines for the station's files that could not be written yet (a full
    // disk: they wait, kept) and those given up (lost), by file: "journal",
    // "log". Shown among the errors (journal_waiting, journal_lost, ...)
    // when not 0.
    struct FileWrites {
        std::uint64_t waiting = 0;
        std::uint64_t lost = 0;
    };
    std::map<std::string, FileWrites> files;

    std::string journal; // the file written now; empty without one
    std::optional<std::uint64_t> journalBytes;
    std::optional<std::uint64_t> freeDiskBytes; // where the journal (or the log) is

    struct Uplink {
        std::string state; // "connecting", "connected", ...
        std::uint64_t frames = 0, queued = 0, sent = 0, dropped = 0, filtered = 0, rateLimited = 0,
                      connects = 0;
    };
    std::optional<Uplink> uplink; // with --ogn

    // merge: what became of each station's messages.
    struct MergeStation {
        std::string station;
        std::uint64_t messages = 0, dropped = 0, retained = 0, oversized = 0, badRecords = 0, badStatuses = 0;
    };
    struct Merge {
        std::uint64_t ignored = 0;   // other topics
        std::uint64_t refused = 0;   // messages of new stations, the table full
        std::uint64_t forgotten = 0; // stations forgotten as quiet
        std::uint64_t queued = 0;    // messages waiting now
        std::uint64_t merged = 0, duplicates = 0, repeats = 0, late = 0;
        std::vector<MergeStation> stations;
    };
    std::optional<Merge> merge;

    // The history store (--store): rows written, batches, what waits for
    // the next transaction, and what it could not store.
    struct Store {
        std::string file;
        std::uint64_t rows = 0;       // records new in the store
        std::uint64_t duplicates = 0; // there already: not stored again
        std::uint64_t batches = 0;    // transactions committed
        std::uint64_t waiting = 0;    // records not stored yet (a failed batch is kept and retried)
        std::uint64_t dropped = 0;    // not kept: the queue was full (the journal has them)
        std::uint64_t failures = 0;   // transactions that failed (locked, full, damaged)
        std::string lastError;        // of the last failure; empty once a batch is stored again
    };
    std::optional<Store> store; // with --store; absent from the JSON and metrics without
    // The weather gateway: each station sent to each service (holds no secret).
    struct WeatherRoute {
        std::string station;   // "11:1FE3" or "own"
        std::string service;   // "windy", "windguru", "wunderground"
        std::string stationId; // the id the service gave
        std::optional<record::TimeMs> lastMeasured, lastSent;
        std::string lastAnswer;
        std::uint64_t sent = 0, refused = 0, withheld = 0, failed = 0, stale = 0;
    };
    std::vector<WeatherRoute> weather; // with a [weather] section

    // The map's server.
    std::uint64_t httpConnections = 0;
    std::uint64_t httpStreamClients = 0;
    std::uint64_t httpDroppedClients = 0; // stream clients dropped as too slow (their queue full)

    // The flight apps' feeds, each by its name ("nmea", "fanet_lines",
    // "gdl90"); empty without one. `sent` is sentences, lines or datagrams.
    struct FlightFeed {
        std::string feed;
        std::uint64_t clients = 0, connections = 0, refused = 0, dropped = 0, sent = 0, bytes = 0,
                      sendErrors = 0;
    };
    std::vector<FlightFeed> flightFeeds;
    struct Gpsd {
        bool fix = false; // a fresh own position now
        bool connected = false;
        std::uint64_t connects = 0, reports = 0;
    };
    std::optional<Gpsd> gpsd; // with --gpsd
};

// Counts what the receive loop's records say into `status`: the record's
// kind, the error's kind, the time of the last line.
void countRecord(StationStatus& status, const record::Record& record);

// GET /api/status: one JSON object.
std::string statusJson(const StationStatus& status);
// GET /metrics: Prometheus' text exposition format 0.0.4, every figure of
// statusJson that is a number, with HELP and TYPE lines.
std::string statusMetrics(const StationStatus& status);

} // namespace tarvo::health
