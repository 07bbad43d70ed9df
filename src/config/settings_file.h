#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarvo::config {

// A settings file as --config reads it: the plain part of TOML, one
// [section] per command, `name = value` lines, `#` comments. Values are text
// in double or single quotes, numbers, true or false, or a one-line array of
// those. What TOML has beyond that (dotted names and sections, inline
// tables, multi-line text, dates) is refused, never guessed at.

struct Value {
    enum class Kind { Text, Number, Boolean };
    Kind kind = Kind::Text;
    std::string text; // the text unquoted and unescaped; a number as written, without '_'
};

struct Setting {
    std::string section; // the [section] it stands in
    std::string name;
    std::vector<Value> values; // one, or an array's (maybe none)
    bool array = false;
    int line = 0; // from 1
};

struct Section {
    std::string name;
    int line = 0;
};

struct Settings {
    std::vector<Section> sections;
    std::vector<Setting> settings; // in the file's order
};

// What is wrong, on which line: `setting` is the setting's name, a section
// as "[NAME]", or empty when the line names neither; `what` says what is
// wrong and, where the file's syntax is at fault, how to write it.
struct Problem {
    int line = 0;
    std::string setting;
    std::string what;
    bool value = false; // the setting's value is at fault (not its name or place)
};

// Parses a settings file's text (a UTF-8 byte-order mark is skipped). The
// first problem found, or every section and setting. Texts quoted in a
// problem have their control characters replaced, so that they are safe on
// a terminal.
std::variant<Settings, Problem> parseSettings(std::string_view text);

// Larger than any settings file; a path to something bigger is a mistake.
inline constexpr std::uintmax_t maxSettingsFileBytes = 1024 * 1024;

// Reads the settings file at `utf8Path` whole. Only a regular file of at most
// maxSettingsFileBytes is opened: a device (/dev/zero), a FIFO or a folder
// is refused before it is opened, so that reading can neither block nor run
// on for ever. False, with why, when it cannot be read.
bool readSettingsFile(const std::string& utf8Path, std::string& text, std::string& error);

} // namespace tarvo::config
