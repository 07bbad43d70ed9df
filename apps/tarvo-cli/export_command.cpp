#include <CLI/CLI.hpp>

#include <memory>

#include "run/file_commands.h"
#include "run/store_commands.h"
#include "tarvo-cli/commands.h"
#include "tarvo-cli/options.h"

namespace tarvo::cli {

void addExportCommand(CLI::App& app, int& exitCode)
{
    auto options = std::make_shared<run::ExportOptions>();
    CLI::App* command = app.add_subcommand(
        "export",
        "Write the tracks, weather stations, help calls and thermals in a journal, log or capture as "
        "GPX or KML");
    command
        ->add_option("INPUT", options->inputs,
                     "Journals (JSON Lines, with times), Tarvo logs, or with --raw captures, or folders of "
                     "them, in time order (see the manual); - for standard input; with --igc and "
                     "without INPUT, the store")
        ->type_name("FILE");
    command->add_flag("--gpx", options->gpx, "Write GPX 1.1 (tracks and waypoints)");
    command->add_flag("--kml", options->kml,
                      "Write KML 2.2 (Google Earth: the time slider plays the tracks)");
    command->add_option("-o,--output", options->output, "Write to FILE; - for standard output")
        ->type_name("FILE")
        ->capture_default_str();
    addRawFlag(*command, options->raw,
               "INPUT is a capture of the receiver's bytes (default: a Tarvo log); a journal, told "
               "by its first '{', is recognised either way");
    command->add_option("--only", options->only, "Only these senders")
        ->delimiter(',')
        ->allow_extra_args(false) // one list per --only, so that INPUT may follow it
        ->type_name("MM:DDDD,...");
    command->add_option("--from", options->from, "Only records at or after this UTC time (journals only)")
        ->type_name("TIME");
    command->add_option("--to", options->to, "Only records at or before this UTC time (journals only)")
        ->type_name("TIME");
    command
        ->add_option("--igc", options->igcDir,
                     "Write one IGC file per aircraft and flight into DIR (rebuilt from received "
                     "positions: no flight recorder's file), from journals or the store")
        ->type_name("DIR");
    command
        ->add_option("--date", options->date,
                     "With --igc: only the flights of this UTC day, YYYY-MM-DD (from the store: today)")
        ->type_name("DAY");
    command->add_option("--store", options->store, "With --igc and no INPUT: the flights from this store")
        ->type_name("FILE")
        ->default_str(run::defaultStoreFile);
    command->footer("TIME is ISO 8601 UTC, e.g. 2026-12-13T15:54:03Z.");
    command->callback([options, &exitCode] {
        // INPUT may be left out only where the store takes its place.
        if (options->inputs.empty() && options->igcDir.empty()) throw CLI::RequiredError("INPUT");
        if (options->inputs.empty() && options->store.empty()) options->store = run::defaultStoreFile;
        exitCode = run::runExport(*options);
    });
}

} // namespace tarvo::cli
