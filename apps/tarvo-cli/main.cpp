#include <CLI/CLI.hpp>

#include <iostream>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "os/utf8_path.h"
#include "run/display_output.h"
#include "tarvo-cli/commands.h"

int main(int argc, char** argv)
{
    // "--http: cannot listen ..." for a value from the settings file: its line too.
    tarvo::run::setErrorAnnotator(tarvo::config::ProgramApp::withSettingOrigin);
    tarvo::config::ProgramApp app{
        "tarvo-cli: decode, monitor and simulate a FANET receiver's serial traffic"};
    app.require_subcommand(1);
    // Paths such as /dev/ttyUSB0 or Wine's /home/... must stay arguments,
    // not become /options, on Windows too.
    app.allow_windows_style_options(false);
    app.set_version_flag("--version", "tarvo-cli " TARVO_VERSION); // the project's one version number

    int exitCode = tarvo::run::exitOk;
    tarvo::cli::addDecodeCommand(app, exitCode);
    tarvo::cli::addPortsCommand(app, exitCode);
    tarvo::cli::addMonitorCommand(app, exitCode);
    tarvo::cli::addSimulateCommand(app, exitCode);
    tarvo::cli::addExportCommand(app, exitCode);
    tarvo::cli::addFollowCommand(app, exitCode);
    tarvo::cli::addReplayCommand(app, exitCode);
    tarvo::cli::addMergeCommand(app, exitCode);
    tarvo::cli::addSendCommand(app, exitCode);
    tarvo::cli::addStatusCommand(app, exitCode);
    tarvo::cli::addStoreCommand(app, exitCode);
    tarvo::cli::addLogbookCommand(app, exitCode);

    // Every argument as UTF-8 (on Windows from the wide command line): text
    // for the radio arrives whole, and paths open whatever their script.
    tarvo::run::prepareStandardError();
    std::vector<std::string> utf8 = tarvo::os::utf8Arguments(argc, argv);
    std::vector<char*> utf8Argv;
    for (std::string& argument : utf8)
        utf8Argv.push_back(argument.data());
    utf8Argv.push_back(nullptr);
    argv = utf8Argv.data();

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        return tarvo::run::exitOk;
    } catch (const CLI::CallForAllHelp&) {
        std::cout << app.help("", CLI::AppFormatMode::All);
        return tarvo::run::exitOk;
    } catch (const CLI::CallForVersion& version) {
        std::cout << version.what() << '\n';
        return tarvo::run::exitOk;
    } catch (const tarvo::config::SettingsFileError& e) {
        std::cerr << "tarvo-cli: " << e.what() << '\n';
        return tarvo::run::exitUsage;
    } catch (const CLI::ParseError& e) {
        // A setting of the configuration file: its line, without the help
        // text, which would hide it in the system journal.
        const std::string inFile = app.configErrorText(e, argc, argv);
        if (!inFile.empty()) {
            std::cerr << "tarvo-cli: " << inFile << '\n';
            return tarvo::run::exitUsage;
        }
        std::cerr << "tarvo-cli: " << e.what() << "\n\n";
        const CLI::App* failed = &app;
        for (const CLI::App* sub : app.get_subcommands())
            failed = sub;
        std::cerr << failed->help();
        return tarvo::run::exitUsage;
    }
    return exitCode;
}
