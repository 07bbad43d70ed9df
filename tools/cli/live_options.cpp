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
                if (!options.station) throw CLI::ValidationError("--station", error);
            },
            "Where the receiver stands, in decimal degrees (and metres): distances, bearings, OGN position")
        ->type_name("LAT,LON[,ALT_M]");
}

} // namespace tarvo::cli
