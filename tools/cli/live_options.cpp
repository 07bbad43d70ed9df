/*
 * Adds the options shared by every live subcommand to a CLI11 subcommand and binds them to the
 * fields of a LiveOptions. The --station and --http values are parsed as soon as they are read,
 * and a parse failure becomes a CLI11 ValidationError, so it is reported as a usage error. The
 * lambdas hold a reference to options, so the struct must outlive parsing.
 */
#include "tools/cli/live_options.h"

#include <CLI/CLI.hpp>

namespace tarvo::cli {

void addLiveOptions(CLI::App& command, LiveOptions& options)
{
    command.add_flag("--bytes", options.bytes,
                     "Write the display lines' bytes unchanged (Windows-1252), each followed by LF");
    command
        .add_option_function<std::string>(
            "--station",
            [&options](const std::string& text) {
                std::string error;
                options.station = live::parseStation(text, error);
                // The message from parseStation becomes the validation message, so the user sees
                // why the value was rejected.
                if (!options.station) throw CLI::ValidationError("--station", error);
            },
            "Where the receiver stands, in decimal degrees (and metres): distances, bearings, OGN position")
        ->type_name("LAT,LON[,ALT_M]");
    command.add_flag("--table", options.table,
                     "Show a full-screen table of the traffic instead of the text output, redrawn every "
                     "second (q quits, a acknowledges the top call for help); the log goes on being written");
    // The range 0.1 to 1440 minutes runs from 6 seconds to one day; trafficOptions turns 0.1 into
    // 6000 ms.
    command
        .add_option("--aircraft-ttl", options.aircraftTtlMin,
                    "Forget aircraft and people on the ground not heard for this many minutes")
        ->type_name("MINUTES")
        ->check(CLI::Range(0.1, 24.0 * 60))
        ->capture_default_str();
    command
        .add_option("--station-ttl", options.stationTtlMin,
                    "Forget ground and weather stations not heard for this many minutes")
        ->type_name("MINUTES")
        ->check(CLI::Range(0.1, 24.0 * 60))
        ->capture_default_str();
    // IsMember allows only "text" and "json", which LiveRun::start compares as plain strings.
    command
        .add_option("--format", options.format,
                    "Standard output: the display lines (text) or one JSON object per received '#' line "
                    "(json, see docs/json.md)")
        ->check(CLI::IsMember({"text", "json"}))
        ->capture_default_str();
    command
        .add_option("--journal", options.journalPath,
                    "Append every received '#' line as a JSON record with its time to FILE, line by line; "
                    "never emptied")
        ->type_name("FILE");
    command
        .add_option_function<std::string>(
            "--http",
            [&options](const std::string& text) {
                std::string error;
                options.http = http::parseListenAddress(text, error);
                // An address that cannot be parsed leaves http empty and stops parsing with this
                // error.
                if (!options.http) throw CLI::ValidationError("--http", error);
            },
            "Serve a live map of the traffic to browsers on this port (127.0.0.1 unless an address is "
            "given; 0 picks a free port)")
        ->type_name("[ADDRESS:]PORT");
}

} // namespace tarvo::cli
