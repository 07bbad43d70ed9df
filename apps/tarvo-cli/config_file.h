#pragma once

#include <string>

#include <CLI/CLI.hpp>

namespace tarvo::cli {

// The program's CLI11 application: it reads the --config FILE of whichever
// live source runs (CLI11 2.1 reads a configuration file for the top level
// only, so the subcommand's option is handed up to it when that subcommand
// starts parsing).
class ProgramApp final : public CLI::App {
  public:
    explicit ProgramApp(std::string description);

    // Called by a subcommand's --config as its parsing starts.
    void readConfigFrom(CLI::Option* option) { config_ptr_ = option; }

    // A parse error caused by a setting in the configuration file, as
    // "FILE:LINE: setting 'NAME': what is wrong"; empty when the error did
    // not come from the file. `argv` tells a value given on the command line
    // (which wins over the file) from the file's.
    std::string configErrorText(const CLI::ParseError& error, int argc, const char* const* argv) const;

  private:
    class LineTrackingConfig;
    std::shared_ptr<LineTrackingConfig> config_;
};

// Adds --config FILE to a live source's subcommand: every long option of it
// can be set in FILE's [COMMAND] section (TOML, see docs/station.md).
void addConfigOption(CLI::App& command);

} // namespace tarvo::cli
