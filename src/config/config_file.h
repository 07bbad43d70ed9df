#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace tarvo::config {

// A fault of the --config file, its text whole ("FILE:LINE: setting 'NAME':
// what is wrong; how to write it"): shown alone, without the help.
class SettingsFileError final : public CLI::ParseError {
  public:
    explicit SettingsFileError(std::string text);
};

// The program's CLI11 application: it reads the --config FILE of whichever
// live source runs. The file is read and checked by config::parseSettings as
// soon as --config is parsed; its values are handed to CLI11 once the whole
// command line is parsed, the command line winning, as CLI11 takes a
// configuration file's (whose own reader is not used: it opens the file by
// its name in the ANSI code page on Windows).
class ProgramApp final : public CLI::App {
  public:
    explicit ProgramApp(std::string description);

    // Called by a subcommand's --config as its parsing starts.
    void readConfigFrom(CLI::Option* option) { configOption_ = option; }
    // Reads and checks `path` for `command`; throws SettingsFileError.
    // Returns the names of the file's sections.
    std::vector<std::string> loadSettings(const CLI::App& command, const std::string& path);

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
    void takeSettings();

    std::shared_ptr<LoadedSettings> config_;
    CLI::Option* configOption_ = nullptr;
    // Given a value once settings are loaded: its option group's callback,
    // which CLI11 runs after parsing and before any option's, takes them.
    CLI::Option* settingsLoaded_ = nullptr;
};

// Told of a settings file once it is read and checked: its path and the
// names of its sections (a part's own, such as [weather], read later by
// the part).
using SettingsRead = std::function<void(const std::string& path, const std::vector<std::string>& sections)>;

// Adds --config FILE to a live source's subcommand: every long option of it
// can be set in FILE's [COMMAND] section (TOML, see docs/station.md); a
// [weather] section is left to the weather gateway.
void addConfigOption(CLI::App& command, SettingsRead read = {});

} // namespace tarvo::config
