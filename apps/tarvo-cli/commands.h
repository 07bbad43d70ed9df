#pragma once

#include "run/exit_status.h"
#include "run/report_error.h"

namespace CLI {
class App;
}

namespace tarvo::cli {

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
void addStoreCommand(CLI::App& app, int& exitCode);
void addLogbookCommand(CLI::App& app, int& exitCode);

} // namespace tarvo::cli
