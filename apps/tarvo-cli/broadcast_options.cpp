#include <CLI/CLI.hpp>

#include "tarvo-cli/options.h"

namespace tarvo::cli {

void addBroadcastOptions(CLI::App& command, run::BroadcastOptions& options)
{
    command
        .add_option("--station-name", options.stationName,
                    "Broadcast TEXT as the station's name every 10 minutes (Windows-1252, at most 127 bytes)")
        ->type_name("TEXT");
    command
        .add_option("--weather-file", options.weatherFile,
                    "Broadcast the weather in FILE every 40 s while it is newer than 10 minutes (a JSON "
                    "object, fields as in docs/json.md's service record)")
        ->type_name("FILE");
    command
        .add_option("--max-sends-per-min", options.maxSendsPerMin,
                    "Give the module at most N frames a minute (default 10)")
        ->type_name("N")
        ->check(CLI::Range(1, 60));
    command.add_flag("--http-send", options.httpSend,
                     "Let the live map's page send messages (POST /api/send with the token printed at start; "
                     "needs --http)");
    command
        .add_option("--http-send-token-file", options.tokenFile,
                    "Write the token for --http-send to FILE, readable by the user alone (default: "
                    "tarvo-send-PORT.token in $XDG_RUNTIME_DIR or the temporary folder)")
        ->type_name("FILE")
        ->needs("--http-send");
}

} // namespace tarvo::cli
