#include "tarvo-cli/config_file.h"

#include <fstream>
#include <istream>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

namespace tarvo::cli {

namespace {

std::string trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// True when `text` holds `name` with no other letter, digit or dash right
// after it or before it (so "--log" is not found in "--log-dir").
bool containsName(const std::string& text, const std::string& name)
{
    const auto isNameChar = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '_';
    };
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        const bool startOk = at == 0 || !isNameChar(text[at - 1]) || name.front() == '-';
        const std::size_t end = at + name.size();
        if (startOk && (end == text.size() || !isNameChar(text[end]))) return true;
    }
    return false;
}

} // namespace

// CLI11's own TOML reader, which also notes the line each setting stands on:
// the values are CLI11's to read; only the names before '=' and the section
// headers are looked at here, to name the line of a setting CLI11 refuses.
class ProgramApp::LineTrackingConfig final : public CLI::ConfigTOML {
  public:
    struct Setting {
        std::string fullName; // "monitor.keep-days", as CLI11 names it in errors
        std::string name;     // "keep-days"
        int line = 0;
    };

    std::vector<CLI::ConfigItem> from_config(std::istream& input) const override
    {
        std::stringstream text;
        text << input.rdbuf();
        settings_.clear();
        std::string section;
        std::string line;
        int number = 0;
        while (std::getline(text, line)) {
            ++number;
            line = trimmed(line);
            if (line.empty() || line.front() == '#' || line.front() == ';') continue;
            if (line.front() == '[' && line.back() == ']') {
                section = trimmed(line.substr(1, line.size() - 2));
                if (section == "default") section.clear();
                // CLI11 opens a section with an item named "++".
                if (!section.empty()) settings_.push_back({section + ".++", "[" + section + "]", number});
                continue;
            }
            const std::size_t equals = line.find('=');
            std::string name = trimmed(line.substr(0, equals));
            if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
                name = name.substr(1, name.size() - 2);
            if (name.empty()) continue;
            settings_.push_back({section.empty() ? name : section + "." + name, name, number});
        }
        text.clear();
        text.seekg(0);
        return CLI::ConfigTOML::from_config(text);
    }

    const std::vector<Setting>& settings() const { return settings_; }

  private:
    mutable std::vector<Setting> settings_;
};

ProgramApp::ProgramApp(std::string description)
    : CLI::App(std::move(description)), config_(std::make_shared<LineTrackingConfig>())
{
    config_formatter(config_);
    // A setting the command does not know is an error, never ignored.
    allow_config_extras(CLI::config_extras_mode::error);
}

std::string ProgramApp::configErrorText(const CLI::ParseError& error, int argc, const char* const* argv) const
{
    if (config_ptr_ == nullptr || config_ptr_->count() == 0) return {};
    const std::string file = config_ptr_->as<std::string>();
    const std::string what = error.what();
    const auto givenOnCommandLine = [&](const std::string& name) {
        const std::string option = "--" + name;
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            if (arg == option || arg.rfind(option + "=", 0) == 0) return true;
        }
        return false;
    };
    for (const auto& setting : config_->settings()) {
        if (setting.name.front() != '[' && givenOnCommandLine(setting.name)) continue;
        const bool unknown = dynamic_cast<const CLI::ConfigError*>(&error) != nullptr &&
                             what == CLI::ConfigError::Extras(setting.fullName).what();
        if (unknown && setting.name.front() == '[')
            return file + ":" + std::to_string(setting.line) + ": section " + setting.name +
                   " is not a command that reads this file";
        if (unknown)
            return file + ":" + std::to_string(setting.line) + ": setting '" + setting.name +
                   "' is not an option of this command";
        if (containsName(what, "--" + setting.name) || containsName(what, setting.fullName))
            return file + ":" + std::to_string(setting.line) + ": setting '" + setting.name + "': " + what;
    }
    return {};
}

void addConfigOption(CLI::App& command)
{
    CLI::Option* option =
        command.add_option("--config")
            ->description(
                "Read options from FILE's [" + command.get_name() +
                "] section (TOML, NAME = VALUE for each --NAME); the command line wins over the file")
            ->type_name("FILE")
            ->configurable(false);
    command.preparse_callback([&command, option](std::size_t) {
        if (auto* program = dynamic_cast<ProgramApp*>(command.get_parent())) program->readConfigFrom(option);
    });
}

} // namespace tarvo::cli
