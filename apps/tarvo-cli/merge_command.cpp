#include <CLI/CLI.hpp>

#include <memory>

#include "tarvo-cli/commands.h"
#include "tarvo-cli/options.h"

namespace tarvo::cli {

namespace {

struct MergeCommandOptions {
    run::MqttOptions mqtt;
    run::LiveOptions live;
};

} // namespace

void addMergeCommand(CLI::App& app, int& exitCode)
{
    auto options = std::make_shared<MergeCommandOptions>();
    CLI::App* command = app.add_subcommand(
        "merge",
        "Merge the records that stations publish to an MQTT broker into one stream (Linux and macOS)");
    // --mqtt is checked when the command runs, so that the Windows build
    // says why it has no merge whatever is given.
    addMqttOptions(*command, options->mqtt, true);
    command
        ->add_option("--stations", options->mqtt.stations,
                     "Merge only these stations (comma-separated ids); default: every station on the broker")
        ->delimiter(',')
        ->type_name("ID,...")
        ->check(run::checkStationId);
    addLiveOptions(*command, options->live, false);
    command->callback([options, &exitCode] { exitCode = run::runMerge(options->mqtt, options->live); });
}

} // namespace tarvo::cli
