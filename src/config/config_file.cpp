#include "config/config_file.h"

#include <atomic>
#include <set>
#include <sstream>
#include <utility>
#include <variant>
#include <vector>

#include "config/settings_file.h"

namespace tarvo::config {

namespace {

// The option a setting named `name` sets, found as CLI11 finds it.
const CLI::Option* findOption(const CLI::App& command, const std::string& name)
{
    const CLI::Option* option = command.get_option_no_throw("--" + name);
    if (option == nullptr && name.size() == 1) option = command.get_option_no_throw("-" + name);
    if (option == nullptr) option = command.get_option_no_throw(name);
    return option;
}

bool startsWith(const std::string& text, const std::string& start)
{
    return text.rfind(start, 0) == 0;
}

// What a good value of `option` looks like in the file: "keep-days = N, a
// number without quotes (INT in [1 - 100000])".
std::string goodValue(const CLI::Option& option, const std::string& name)
{
    if (option.get_expected_min() == 0) return name + " = true (or false)";
    const std::string type = option.get_type_name(); // "N:INT in [1 - 100000]"
    const std::size_t colon = type.find(':');
    std::string base = type.substr(0, colon);
    const std::string detail = colon == std::string::npos ? "" : type.substr(colon + 1);
    if (option.get_positional() && (base.empty() || base == "TEXT")) base = option.get_name(true);
    static const std::set<std::string> numbers = {"N",    "MINUTES", "SECONDS", "INT",
                                                  "UINT", "FLOAT",   "NUMBER"};
    const bool number = numbers.count(base) > 0 || startsWith(detail, "INT") || startsWith(detail, "UINT") ||
                        startsWith(detail, "FLOAT") || startsWith(detail, "NUMBER");
    std::string form = number ? base : "\"" + base + "\"";
    if (option.get_items_expected_max() > 1) form = "[" + form + ", ...]";
    std::string text =
        name + " = " + form + (number ? ", a number without quotes" : ", text in double quotes");
    if (!detail.empty()) text += " (" + detail + ")";
    return text;
}

// Sections read by a part of the live run rather than by a command: the
// weather gateway's map of stations (docs/weather.md).
bool isPartSection(const std::string& name)
{
    return name == "weather";
}

} // namespace

SettingsFileError::SettingsFileError(std::string text)
    : CLI::ParseError("SettingsFileError", std::move(text), CLI::ExitCodes::ValidationError)
{
}

// The file's settings once read and checked, handed to CLI11 as its
// configuration (ProgramApp::takeSettings): what it takes is exactly what
// was checked here.
class ProgramApp::LoadedSettings final : public CLI::ConfigTOML {
  public:
    std::vector<CLI::ConfigItem> from_config(std::istream&) const override
    {
        std::vector<CLI::ConfigItem> taken;
        if (command_ == nullptr) return taken;
        fromFile_.clear();
        for (const config::Setting& setting : settings_) {
            const CLI::Option* option = findOption(*command_, setting.name);
            // The command line wins: CLI11 takes no value for an option given there.
            if (option != nullptr && option->count() == 0) fromFile_.insert(setting.name);
            CLI::ConfigItem item;
            item.parents = {command_->get_name()};
            item.name = setting.name;
            for (const config::Value& value : setting.values)
                item.inputs.push_back(value.text);
            taken.push_back(std::move(item));
        }
        return taken;
    }

    std::vector<std::string> load(const CLI::App& program, const CLI::App& command, const std::string& path)
    {
        std::string text, error;
        if (!config::readSettingsFile(path, text, error)) throw SettingsFileError(path + ": " + error);
        auto parsed = config::parseSettings(text);
        if (const auto* problem = std::get_if<config::Problem>(&parsed)) {
            const std::string where = path + ":" + std::to_string(problem->line) + ": ";
            if (problem->setting.empty()) throw SettingsFileError(where + problem->what);
            if (problem->setting.front() == '[')
                throw SettingsFileError(where + "section " + problem->setting + ": " + problem->what);
            std::string message = where + "setting '" + problem->setting + "': " + problem->what;
            const CLI::Option* option = findOption(command, problem->setting);
            if (problem->value && option != nullptr)
                message += "; write it as " + goodValue(*option, problem->setting);
            throw SettingsFileError(message);
        }
        const config::Settings& settings = std::get<config::Settings>(parsed);

        // A section names the command that reads it; another such command's
        // section is left to that command.
        const auto any = [](const CLI::App*) { return true; };
        std::string readers;
        for (const CLI::App* sub : program.get_subcommands(any))
            if (sub->get_option_no_throw("--config") != nullptr)
                readers += (readers.empty() ? "" : ", ") + sub->get_name();
        std::vector<std::string> names;
        for (const config::Section& section : settings.sections) {
            names.push_back(section.name);
            if (isPartSection(section.name)) continue;
            const CLI::App* named = nullptr;
            for (const CLI::App* sub : program.get_subcommands(any))
                if (sub->get_name() == section.name) named = sub;
            if (named == nullptr || named->get_option_no_throw("--config") == nullptr)
                throw SettingsFileError(path + ":" + std::to_string(section.line) + ": section [" +
                                        section.name + "] is not a command that reads this file (those are " +
                                        readers + ")");
        }

        settings_.clear();
        for (const config::Setting& setting : settings.settings) {
            if (setting.section != command.get_name()) continue;
            const std::string where =
                path + ":" + std::to_string(setting.line) + ": setting '" + setting.name + "'";
            if (setting.name == "config")
                throw SettingsFileError(where +
                                        ": a settings file does not name another; give --config on the "
                                        "command line");
            const CLI::Option* option = findOption(command, setting.name);
            if (option == nullptr) throw SettingsFileError(where + " is not an option of this command");
            if (!option->get_configurable())
                throw SettingsFileError(where + ": it is given on the command line only, not in the file");
            const bool flag = option->get_expected_min() == 0;
            const bool many = option->get_items_expected_max() > 1;
            const bool oneValue = setting.values.size() == 1;
            if ((flag && (!oneValue || setting.values.front().kind != config::Value::Kind::Boolean)) ||
                (!flag && !many && (setting.array || !oneValue)) || (many && setting.values.empty()))
                throw SettingsFileError(where + ": write it as " + goodValue(*option, setting.name));
            settings_.push_back(setting);
        }
        path_ = path;
        command_ = &command;
        return names;
    }

    // "FILE:LINE: setting 'NAME'" and how to write it, for a setting taken
    // from the file whose name `matches`.
    template <typename Match> std::pair<std::string, std::string> origin(Match matches, bool takenOnly) const
    {
        for (const config::Setting& setting : settings_) {
            if (takenOnly && fromFile_.count(setting.name) == 0) continue;
            if (!matches(setting.name)) continue;
            std::string hint;
            if (const CLI::Option* option = findOption(*command_, setting.name))
                hint = "; write it as " + goodValue(*option, setting.name);
            return {path_ + ":" + std::to_string(setting.line) + ": setting '" + setting.name + "'", hint};
        }
        return {};
    }

    const CLI::App* command() const { return command_; }

  private:
    std::string path_;
    const CLI::App* command_ = nullptr;
    std::vector<config::Setting> settings_;
    mutable std::set<std::string> fromFile_;
};

namespace {
// The program's settings, for errors reported after parsing (from any
// thread: it is only read then).
std::atomic<const ProgramApp*> theProgram{nullptr};
} // namespace

ProgramApp::ProgramApp(std::string description)
    : CLI::App(std::move(description)), config_(std::make_shared<LoadedSettings>())
{
    config_formatter(config_);
    // A setting the command does not know is an error, never ignored.
    allow_config_extras(CLI::config_extras_mode::error);
    // Unnamed and without options on the command line: not in the help.
    CLI::Option_group* taking = add_option_group("");
    settingsLoaded_ = taking->add_flag("--settings-loaded")->group("");
    taking->parse_complete_callback([this] { takeSettings(); });
    theProgram = this;
}

std::vector<std::string> ProgramApp::loadSettings(const CLI::App& command, const std::string& path)
{
    std::vector<std::string> sections = config_->load(*this, command, path);
    if (settingsLoaded_->count() == 0) settingsLoaded_->add_result("true");
    return sections;
}

void ProgramApp::takeSettings()
{
    std::istringstream none;
    _parse_config(config_->from_config(none));
}

namespace {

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

std::string ProgramApp::configErrorText(const CLI::ParseError& error, int argc, const char* const* argv) const
{
    if (configOption_ == nullptr || configOption_->count() == 0 || config_->command() == nullptr) return {};
    const std::string what = error.what();
    const std::string section = config_->command()->get_name();
    const auto givenOnCommandLine = [&](const std::string& name) {
        const std::string option = "--" + name;
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            if (arg == option || arg.rfind(option + "=", 0) == 0) return true;
        }
        return false;
    };
    const auto [where, hint] = config_->origin(
        [&](const std::string& name) {
            return !givenOnCommandLine(name) &&
                   (containsName(what, "--" + name) || containsName(what, section + "." + name));
        },
        false);
    if (where.empty()) return {};
    return where + ": " + what + hint;
}

std::string ProgramApp::withSettingOrigin(const std::string& text)
{
    const ProgramApp* program = theProgram.load();
    if (program == nullptr || program->config_->command() == nullptr || !startsWith(text, "--")) return text;
    const std::size_t end = text.find_first_of(": ", 2);
    const std::string name = text.substr(2, end == std::string::npos ? std::string::npos : end - 2);
    const auto [where, hint] =
        program->config_->origin([&](const std::string& setting) { return setting == name; }, true);
    if (where.empty()) return text;
    return where + ": " + text + hint;
}

void addConfigOption(CLI::App& command, SettingsRead read)
{
    CLI::Option* option =
        command
            .add_option_function<std::string>(
                "--config",
                [&command, read](const std::string& path) {
                    if (auto* program = dynamic_cast<ProgramApp*>(command.get_parent())) {
                        const std::vector<std::string> sections = program->loadSettings(command, path);
                        if (read) read(path, sections);
                    }
                },
                "Read options from FILE's [" + command.get_name() +
                    "] section (TOML, NAME = VALUE for each --NAME); the command line wins over the file")
            ->type_name("FILE")
            ->configurable(false)
            // Read and checked at once, before CLI11 would open it.
            ->trigger_on_parse();
    command.preparse_callback([&command, option](std::size_t) {
        if (auto* program = dynamic_cast<ProgramApp*>(command.get_parent())) program->readConfigFrom(option);
    });
}

} // namespace tarvo::config
