#include <CLI/CLI.hpp>

#include <memory>

#include "run/live_commands.h"
#include "tarvo-cli/commands.h"
#include "tarvo-cli/options.h"

namespace tarvo::cli {

void addReplayCommand(CLI::App& app, int& exitCode)
{
    auto options = std::make_shared<run::ReplayOptions>();
    CLI::App* command = app.add_subcommand(
        "replay", "Play journals back in their own timing, as if their lines were being received");
    command
        ->add_option("JOURNAL", options->journals,
                     "The journals (JSON Lines with times) or folders of them, in time order; - for standard "
                     "input")
        ->required()
        ->type_name("FILE");
    command->add_option("--speed", options->speed, "How many times as fast as it was received; 0: no waiting")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    addLiveOptions(*command, options->live);
    command->callback([options, &exitCode] { exitCode = run::runReplay(*options); });
}

} // namespace tarvo::cli
