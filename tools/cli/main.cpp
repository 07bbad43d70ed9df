/*
 * The program's entry point builds a CLI11 app that requires exactly one subcommand and registers
 * each command. Each command's callback writes its result into exitCode while app.parse runs. Help
 * and version requests print to standard output and return exitOk. A parse error prints its
 * message and the help of the last parsed subcommand on standard error, and returns exitUsage.
 */
#include <CLI/CLI.hpp>

#include <iostream>

#include "tools/cli/commands.h"

int main(int argc, char** argv)
{
    CLI::App app{"tarvo-cli: decode, monitor and simulate a FANET receiver's serial traffic"};
    app.require_subcommand(1);
    // Paths such as /dev/ttyUSB0 or Wine's /home/... must stay arguments,
    // not become /options, on Windows too.
    app.allow_windows_style_options(false);
    app.set_version_flag("--version", "tarvo-cli " TARVO_VERSION); // the project's one version number

    int exitCode = tarvo::cli::exitOk;
    tarvo::cli::addDecodeCommand(app, exitCode);
    tarvo::cli::addPortsCommand(app, exitCode);
    tarvo::cli::addMonitorCommand(app, exitCode);
    tarvo::cli::addSimulateCommand(app, exitCode);
    tarvo::cli::addExportCommand(app, exitCode);
    tarvo::cli::addFollowCommand(app, exitCode);
    tarvo::cli::addReplayCommand(app, exitCode);
    // TARVO-CLI-COMMANDS (each command adds its registration here)

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        return tarvo::cli::exitOk;
    } catch (const CLI::CallForAllHelp&) {
        std::cout << app.help("", CLI::AppFormatMode::All);
        return tarvo::cli::exitOk;
    } catch (const CLI::CallForVersion& version) {
        std::cout << version.what() << '\n';
        return tarvo::cli::exitOk;
    } catch (const CLI::ParseError& e) {
        std::cerr << "tarvo-cli: " << e.what() << "\n\n";
        // The error is reported with the help of the last subcommand that was parsed, or with the
        // top-level help when no subcommand was reached.
        const CLI::App* failed = &app;
        for (const CLI::App* sub : app.get_subcommands())
            failed = sub;
        std::cerr << failed->help();
        return tarvo::cli::exitUsage;
    }
    // The callback of the subcommand that ran has set exitCode by now.
    return exitCode;
}
