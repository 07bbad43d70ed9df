#include <CLI/CLI.hpp>

#include <memory>

#include "run/store_commands.h"
#include "tarvo-cli/commands.h"

namespace tarvo::cli {

void addLogbookCommand(CLI::App& app, int& exitCode)
{
    auto options = std::make_shared<run::LogbookOptions>();
    CLI::App* command = app.add_subcommand(
        "logbook",
        "Each aircraft's flights of a day from the store: takeoff, landing, duration, height, reach");
    command->add_option("--store", options->store, "The store that monitor --store fills")
        ->type_name("FILE")
        ->capture_default_str();
    command->add_option("--date", options->date, "The UTC day, YYYY-MM-DD (default: today)")
        ->type_name("DAY");
    command->add_option("--format", options->format, "A table (text), one JSON object (json) or CSV (csv)")
        ->check(CLI::IsMember({"text", "json", "csv"}))
        ->capture_default_str();
    command
        ->add_option_function<std::string>(
            "--station",
            [options](const std::string& text) {
                std::string error;
                options->station = record::parseStation(text, error);
                if (!options->station) throw CLI::ValidationError("--station", error);
            },
            "Where the receiver stands, for each flight's farthest distance from it")
        ->type_name("LAT,LON[,ALT_M]");
    command->callback([options, &exitCode] { exitCode = run::runLogbook(*options); });
}

} // namespace tarvo::cli
