#include <CLI/CLI.hpp>

#include <memory>

#include "run/live_commands.h"
#include "tarvo-cli/commands.h"
#include "tarvo-cli/options.h"

namespace tarvo::cli {

void addMonitorCommand(CLI::App& app, int& exitCode)
{
    auto options = std::make_shared<run::MonitorOptions>();
    CLI::App* monitor = app.add_subcommand(
        "monitor",
        "Receive from a FANET receiver on a serial port: log every line and print the decoded frames "
        "until Ctrl-C");
    addPortArgument(*monitor, options->port);
    addLogOption(*monitor, options->logPath, "Write every received line to FILE, emptied first")
        ->capture_default_str();
    CLI::Option* logDir =
        monitor
            ->add_option("--log-dir", options->logDir,
                         "Write the log as one file per UTC day, DIR/YYYY-MM-DD.log, switched at midnight by "
                         "the line's time; never emptied")
            ->type_name("DIR");
    monitor
        ->add_option("--silence-reopen", options->silenceReopenMin,
                     "Close and open the port again when the receiver has sent nothing for this many minutes "
                     "(a stuck USB module); 0 never")
        ->type_name("MINUTES")
        ->check(CLI::Range(0.0, 24.0 * 60))
        ->capture_default_str();
    monitor->add_flag("--wait-for-port", options->waitForPort,
                      "When PORT is not there at the start, wait for it (tried every second) as for a "
                      "receiver unplugged, instead of stopping; the station's service does");
    addLiveOptions(*monitor, options->live);
    addBroadcastOptions(*monitor, options->broadcasts);
    logDir->excludes("--log");
    monitor->callback([options, &exitCode] { exitCode = run::runMonitor(*options); });
}

} // namespace tarvo::cli
