#include <CLI/CLI.hpp>

#include <memory>

#include "run/status_command.h"
#include "tarvo-cli/commands.h"

namespace tarvo::cli {

void addStatusCommand(CLI::App& app, int& exitCode)
{
    auto options = std::make_shared<run::StatusOptions>();
    CLI::App* status = app.add_subcommand(
        "status",
        "Show a running station's state (what /api/status says) from its status file, without the map");
    status->add_option("FILE", options->path, "The status file that monitor --status-file writes")
        ->capture_default_str();
    status->add_flag("--json", options->json, "Print the status as it is, one JSON object (docs/http.md)");
    status->callback([options, &exitCode] { exitCode = run::runStatus(*options); });
}

} // namespace tarvo::cli
