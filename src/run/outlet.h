#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "http/send_gate.h"
#include "run/live_options.h"

namespace tarvo::display {
class DisplaySink;
}
namespace tarvo::record {
class Pipeline;
}
namespace tarvo::traffic {
class TrafficState;
}
namespace tarvo::journal {
class JsonLinesOutput;
}
namespace tarvo::http {
class Server;
}
namespace tarvo::health {
struct StationStatus;
}

namespace tarvo::run {

// What the source gives first. Backlog: lines that were there before the
// run started (a followed log read from its beginning), until the pipeline
// is told that it has caught up; nothing of it goes to the live network.
enum class Start { Live, Backlog };

// The run's start line, each outlet filling its part ("journal FILE", "map
// at URL", "OGN as CALL to HOST:PORT").
struct StartLine {
    std::vector<std::string> journals;
    std::string map;
    std::vector<std::string> uplinks;
    std::vector<std::string> feeds; // the flight apps': "NMEA at HOST:PORT"
    std::string status;
    std::string store; // "store FILE"
};

// What the outlets of one run share while they are made, in the table's
// order: an outlet sets what it makes for the rows after it.
struct RunParts {
    RunParts(const LiveOptions& options_, record::Pipeline& pipeline_, Start start_)
        : options(options_), pipeline(pipeline_), start(start_)
    {
    }

    const LiveOptions& options;
    record::Pipeline& pipeline;
    Start start;
    // The map's page may send messages through this (monitor with
    // --http-send), with its token written to tokenFile (empty: the
    // default place).
    http::SendHandler sendHandler;
    std::string tokenFile;
    // The run's whole status, for the outlets that publish it.
    std::function<void(health::StationStatus&)> status;

    display::DisplaySink* display = nullptr;     // standard output's display lines
    journal::JsonLinesOutput* journal = nullptr; // --journal, for lines that are no received line's record
    traffic::TrafficState* traffic = nullptr;    // the one state of the air
    http::Server* server = nullptr;              // the map's server
};

// One output of a run. The run makes it from its row, adds what it consumes
// to the pipeline, and asks it what it has to say.
class Outlet {
  public:
    virtual ~Outlet() = default;

    // In the table's stop order: take no more records, end threads, write
    // what is held.
    virtual void stop() {}
    // Once every outlet has stopped, in the same order: let go of what the
    // others used while the run went (the server, the hold on standard
    // error, a file that says the station runs).
    virtual void release() {}

    // Its part of the station's status (/api/status, /metrics, the file).
    virtual void report(health::StationStatus&) const {}
    // Its part of the start line.
    virtual void describe(StartLine&) const {}
    // True once standard output cannot be written: the run ends. error()
    // is the errno.
    virtual bool failed() const { return false; }
    virtual int error() const { return 0; }
    // True once the user asked it to quit (q in the table).
    virtual bool quitRequested() const { return false; }
    // After the last line: says on standard error what never reached its
    // file; false fails the run.
    virtual bool complete() const { return true; }
};

// Why an outlet could not be made: the text, and whether the command line
// is at fault (exit 2) rather than a file, a port or a network (exit 1).
struct OutletError {
    std::string text;
    bool usage = false;
};

// A row of the outlet table.
struct OutletRow {
    std::string_view name;    // what it is: "journal", "map"
    std::string_view options; // the options it reads, as users write them
    int stopOrder;            // the lower, the earlier it stops
    std::function<bool(const LiveOptions&)> wanted;
    // Made, started, its consumers added to parts.pipeline; nullptr with
    // `error` set when it cannot start.
    std::function<std::unique_ptr<Outlet>(RunParts& parts, OutletError& error)> make;
};

using OutletTable = std::vector<OutletRow>;

// The outlets of every live run, in the order they are made and get each
// record: files first, then the state of the air, what shows it, the
// network (outlet_table.cpp).
const OutletTable& outletTable();

} // namespace tarvo::run
