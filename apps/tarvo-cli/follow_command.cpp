#include <CLI/CLI.hpp>

#include <memory>

#include "run/live_commands.h"
#include "tarvo-cli/commands.h"
#include "tarvo-cli/options.h"

namespace tarvo::cli {

void addFollowCommand(CLI::App& app, int& exitCode)
{
    auto options = std::make_shared<run::FollowOptions>();
    CLI::App* command = app.add_subcommand(
        "follow",
        "Follow a log that Tarvo (or 'monitor --log') is writing, or a journal, line by line as it grows, "
        "until Ctrl-C");
    command->add_option("LOG", options->logPath, "The log or journal file")->required()->type_name("FILE");
    command->add_flag("--from-end", options->fromEnd,
                      "Skip what the file holds already (default: read it first, then follow)");
    addLiveOptions(*command, options->live);
    command->callback([options, &exitCode] { exitCode = run::runFollow(*options); });
}

} // namespace tarvo::cli
