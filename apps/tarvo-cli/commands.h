#pragma once

#include <string>

namespace CLI {
class App;
}

namespace tarvo::cli {

// Exit codes of tarvo-cli.
inline constexpr int exitOk = 0;
// A file, folder or port that does not open, output that cannot be written,
// and the like: what may mend itself, so the station's service restarts.
inline constexpr int exitFailure = 1;
// The command line or the configuration file is wrong: nothing mends it but
// an edit, so the service does not restart on it (RestartPreventExitStatus).
inline constexpr int exitUsage = 2;

// "tarvo-cli: TEXT" and a line end on standard error; from any thread.
void reportError(const std::string& text);

// Each subcommand registers itself on `app`; when it runs it stores its exit
// code in `exitCode`.
void addDecodeCommand(CLI::App& app, int& exitCode);
void addPortsCommand(CLI::App& app, int& exitCode);
void addMonitorCommand(CLI::App& app, int& exitCode);
void addSimulateCommand(CLI::App& app, int& exitCode);
void addExportCommand(CLI::App& app, int& exitCode);
void addFollowCommand(CLI::App& app, int& exitCode);
void addReplayCommand(CLI::App& app, int& exitCode);
void addSendCommand(CLI::App& app, int& exitCode);
void addMergeCommand(CLI::App& app, int& exitCode);
void addStatusCommand(CLI::App& app, int& exitCode);

} // namespace tarvo::cli
