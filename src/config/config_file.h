#pragma once

#include <memory>
#include <string>

#include <CLI/CLI.hpp>

namespace tarvo::config {

// A fault of the --config file, its text whole ("FILE:LINE: setting 'NAME':
// what is wrong; how to write it"): shown alone, without the help.
class SettingsFileError final : public CLI::ParseError {
  public:
    explicit SettingsFileError(std::string text);
};

// The program's CLI11 application: it reads the --config FILE of whichever
// live source runs (CLI11 2.1 reads a configuration file for the top level
// only, so the subcommand's option is handed up to it when that subcommand
// starts parsing). The file is read and checked by config::parseSettings as
// soon as --config is parsed; CLI11 then takes its values, the command line
// winning.
class ProgramApp final : public CLI::App {
  public:
    explicit ProgramApp(std::string description);

    // Called by a subcommand's --config as its parsing starts.
    void readConfigFrom(CLI::Option* option) { config_ptr_ = option; }
    // Reads and checks `path` for `command`; throws SettingsFileError.
    void loadSettings(const CLI::App& command, const std::string& path);

    // A parse error caused by a setting in the configuration file, as
    // "FILE:LINE: setting 'NAME': what is wrong; how to write it"; empty when
    // the error did not come from the file. `argv` tells a value given on the
    // command line (which wins over the file) from the file's.
    std::string configErrorText(const CLI::ParseError& error, int argc, const char* const* argv) const;

    // `text` of an error that names an option ("--http: cannot listen ...")
    // taken from the configuration file, with the file, line and setting put
    // before it and a good value after; `text` unchanged otherwise.
    static std::string withSettingOrigin(const std::string& text);

  private:
    class LoadedSettings;
    std::shared_ptr<LoadedSettings> config_;
};

// Adds --config FILE to a live source's subcommand: every long option of it
// can be set in FILE's [COMMAND] section (TOML, see docs/station.md).
void addConfigOption(CLI::App& command);

} // namespace tarvo::config
