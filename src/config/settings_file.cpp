#include "config/settings_file.h"

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <system_error>

namespace tarvo::config {

namespace {

bool isNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// A piece of the file for a message: control characters become '?'.
std::string printable(std::string_view text)
{
    std::string out;
    for (char c : text)
        out += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
    return out;
}

std::string quoted(std::string_view text)
{
    return "'" + printable(text) + "'";
}

constexpr std::string_view valueForms =
    "text goes in double quotes (\"like this\"), numbers and true or false stand alone";

// The values of one line, from its text after '='.
class ValueReader {
  public:
    explicit ValueReader(std::string_view text) : text_(text) {}

    // A value at the read position; nullopt with `what` set otherwise. In
    // an array a bare value ends at ',' or ']' too.
    std::optional<Value> value(std::string& what, bool inArray = false)
    {
        skipBlanks();
        if (at_ >= text_.size() || text_[at_] == '#') {
            what = "has no value; " + std::string(valueForms);
            return std::nullopt;
        }
        const char first = text_[at_];
        if (first == '"' || first == '\'') {
            if (text_.substr(at_, 3) == std::string(3, first)) {
                what = "multi-line text is not taken here; write the text on one line, in double quotes";
                return std::nullopt;
            }
            return first == '"' ? basicText(what) : literalText(what);
        }
        if (first == '{') {
            what = "inline tables are not taken here; a setting is NAME = VALUE";
            return std::nullopt;
        }
        std::size_t end = at_;
        while (end < text_.size() && !isBlank(text_[end]) && text_[end] != '#' &&
               !(inArray && (text_[end] == ',' || text_[end] == ']')))
            ++end;
        const std::string_view word = text_.substr(at_, end - at_);
        if (word == "true" || word == "false") {
            at_ = end;
            return Value{Value::Kind::Boolean, std::string(word)};
        }
        if (auto number = numberText(word)) {
            at_ = end;
            return Value{Value::Kind::Number, *number};
        }
        // The whole unquoted rest, as the user meant it ("two weeks").
        std::size_t stop = text_.find('#', at_);
        what = quoted(trimmed(text_.substr(at_, stop == std::string_view::npos ? stop : stop - at_))) +
               " is not a value: " + std::string(valueForms);
        return std::nullopt;
    }

    // The rest of the line: blanks and a comment only.
    bool atEnd()
    {
        skipBlanks();
        return at_ >= text_.size() || text_[at_] == '#';
    }
    bool take(char c)
    {
        skipBlanks();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    std::string rest() const { return quoted(trimmed(text_.substr(at_))); }

  private:
    void skipBlanks()
    {
        while (at_ < text_.size() && isBlank(text_[at_]))
            ++at_;
    }

    // TOML's decimal integers and floats; '_' only between digits.
    static std::optional<std::string> numberText(std::string_view word)
    {
        std::string digits;
        std::size_t i = 0;
        if (i < word.size() && (word[i] == '+' || word[i] == '-')) digits += word[i++];
        bool any = false, point = false, exponent = false;
        char previous = '\0';
        for (; i < word.size(); ++i) {
            const char c = word[i];
            if (c >= '0' && c <= '9') {
                any = true;
            } else if (c == '_') {
                const bool between = i + 1 < word.size() && previous >= '0' && previous <= '9' &&
                                     word[i + 1] >= '0' && word[i + 1] <= '9';
                if (!between) return std::nullopt;
                previous = c;
                continue;
            } else if (c == '.' && !point && !exponent && any) {
                point = true;
                if (i + 1 >= word.size() || word[i + 1] < '0' || word[i + 1] > '9') return std::nullopt;
            } else if ((c == 'e' || c == 'E') && !exponent && any) {
                exponent = true;
                if (i + 1 < word.size() && (word[i + 1] == '+' || word[i + 1] == '-')) digits += word[i++];
                if (i + 1 >= word.size()) return std::nullopt;
            } else {
                return std::nullopt;
            }
            digits += c;
            previous = c;
        }
        if (!any) return std::nullopt;
        return digits;
    }

    static void appendUtf8(std::string& out, std::uint32_t code)
    {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    static bool isControl(char c) { return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f; }

    std::optional<Value> basicText(std::string& what)
    {
        std::string out;
        for (std::size_t i = at_ + 1; i < text_.size(); ++i) {
            const char c = text_[i];
            if (c == '"') {
                at_ = i + 1;
                return Value{Value::Kind::Text, out};
            }
            if (isControl(c)) {
                what = "the text holds a control character (byte " +
                       std::to_string(static_cast<unsigned char>(c)) + "); a setting's text is printable";
                return std::nullopt;
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            if (++i >= text_.size()) break;
            switch (text_[i]) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case 't':
                out += '\t';
                break;
            case 'b':
            case 'f':
            case 'n':
            case 'r':
                what =
                    std::string("the text's \\") + text_[i] +
                    " is a control character, which a setting does not hold; write a backslash as \\\\, or "
                    "the text in single quotes ('C:\\tarvo')";
                return std::nullopt;
            case 'u':
            case 'U': {
                const std::size_t length = text_[i] == 'u' ? 4 : 8;
                std::uint32_t code = 0;
                bool hex = i + length < text_.size();
                for (std::size_t k = 1; hex && k <= length; ++k) {
                    const char h = text_[i + k];
                    const int digit = h >= '0' && h <= '9'   ? h - '0'
                                      : h >= 'a' && h <= 'f' ? h - 'a' + 10
                                      : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                             : -1;
                    hex = digit >= 0;
                    code = code * 16 + static_cast<std::uint32_t>(digit < 0 ? 0 : digit);
                }
                if (!hex || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
                    what = "the text has a bad \\u escape; write the character itself";
                    return std::nullopt;
                }
                if (code < 0x20 || code == 0x7f) {
                    what = "the text holds a control character (\\u escape of " + std::to_string(code) +
                           "); a setting's text is printable";
                    return std::nullopt;
                }
                appendUtf8(out, code);
                i += length;
                break;
            }
            default:
                what = "the text has the unknown escape \\" + quoted(text_.substr(i, 1)).substr(1, 1) +
                       "; write a backslash as \\\\, or the text in single quotes";
                return std::nullopt;
            }
        }
        what = "the text's closing double quote is missing";
        return std::nullopt;
    }

    std::optional<Value> literalText(std::string& what)
    {
        const std::size_t end = text_.find('\'', at_ + 1);
        if (end == std::string_view::npos) {
            what = "the text's closing single quote is missing";
            return std::nullopt;
        }
        std::string out(text_.substr(at_ + 1, end - at_ - 1));
        for (char c : out) {
            if (isControl(c)) {
                what = "the text holds a control character (byte " +
                       std::to_string(static_cast<unsigned char>(c)) + "); a setting's text is printable";
                return std::nullopt;
            }
        }
        at_ = end + 1;
        return Value{Value::Kind::Text, out};
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

// The name before '=': bare (letters, digits, '-', '_') or in double quotes.
std::optional<std::string> settingName(std::string_view text)
{
    text = trimmed(text);
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    if (text.empty()) return std::nullopt;
    for (char c : text)
        if (!isNameChar(c)) return std::nullopt;
    return std::string(text);
}

} // namespace

std::variant<Settings, Problem> parseSettings(std::string_view text)
{
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    Settings settings;
    std::string section;
    std::map<std::string, int> sectionLines;
    std::map<std::string, int> settingLines; // "section\nname"
    int number = 0;
    while (!text.empty()) {
        ++number;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = trimmed(line);
        if (line.empty() || line.front() == '#') continue;

        const std::size_t equals = line.find('=');
        const std::optional<std::string> name = line.front() == '[' || equals == std::string_view::npos
                                                    ? std::nullopt
                                                    : settingName(line.substr(0, equals));
        if (line.find('\0') != std::string_view::npos)
            return Problem{number, name.value_or(""), "the line holds a NUL byte; a settings file is text"};

        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            std::string_view header = close == std::string_view::npos ? line : line.substr(0, close + 1);
            std::string_view after =
                close == std::string_view::npos ? std::string_view{} : line.substr(close + 1);
            if (!after.empty() && after.front() == ']') {
                header = line.substr(0, close + 2);
                after = line.substr(close + 2);
            }
            after = trimmed(after);
            const std::string_view inner =
                trimmed(header.substr(1, header.size() >= 2 ? header.size() - 2 : 0));
            bool good =
                close != std::string_view::npos && !inner.empty() && (after.empty() || after.front() == '#');
            for (char c : inner)
                good = good && isNameChar(c);
            if (!good)
                return Problem{number, printable(header),
                               "a section is one command's name in brackets, such as [monitor]"};
            section = std::string(inner);
            if (auto seen = sectionLines.find(section); seen != sectionLines.end())
                return Problem{number, "[" + section + "]",
                               "a second time (first at line " + std::to_string(seen->second) +
                                   "): put all of its settings in one section"};
            sectionLines[section] = number;
            settings.sections.push_back({section, number});
            continue;
        }

        if (equals == std::string_view::npos)
            return Problem{number, "",
                           quoted(line) + " is not a setting: each is NAME = VALUE, such as keep-days = 30"};
        if (!name) {
            const std::string_view left = trimmed(line.substr(0, equals));
            const bool dotted = left.find('.') != std::string_view::npos;
            return Problem{number, "",
                           quoted(left) +
                               (dotted ? " is a dotted name, which is not taken here: write the setting's "
                                         "own name under its command's [section]"
                                       : " is not a setting's name: letters, digits and '-' only")};
        }
        if (sectionLines.empty())
            return Problem{number, *name,
                           "before any section: settings go under their command's section, "
                           "such as [monitor]"};
        const std::string key = section + "\n" + *name;
        if (auto seen = settingLines.find(key); seen != settingLines.end())
            return Problem{number, *name,
                           "set a second time (first at line " + std::to_string(seen->second) +
                               "): set it once (several values go in one array, [\"a\", \"b\"])"};
        settingLines[key] = number;

        Setting setting;
        setting.section = section;
        setting.name = *name;
        setting.line = number;
        ValueReader reader(line.substr(equals + 1));
        std::string what;
        if (reader.take('[')) {
            setting.array = true;
            const Problem unclosed{
                number, *name,
                "the array's closing ] is missing (on the same line): write it as [\"a\", \"b\"]", true};
            bool closed = reader.take(']');
            while (!closed) {
                if (reader.atEnd()) return unclosed;
                if (reader.take('['))
                    return Problem{number, *name, "arrays in arrays are not taken here", true};
                auto value = reader.value(what, true);
                if (!value) return Problem{number, *name, what, true};
                setting.values.push_back(std::move(*value));
                if (reader.take(','))
                    closed = reader.take(']');
                else if (reader.take(']'))
                    closed = true;
                else
                    return unclosed;
            }
        } else {
            auto value = reader.value(what);
            if (!value) return Problem{number, *name, what, true};
            setting.values.push_back(std::move(*value));
        }
        if (!reader.atEnd())
            return Problem{
                number, *name,
                reader.rest() + " follows the value: one value per setting, a comment starts with #", true};
        settings.settings.push_back(std::move(setting));
    }
    return settings;
}

bool readSettingsFile(const std::string& utf8Path, std::string& text, std::string& error)
{
    // From UTF-8 as given: on Windows the wide name, whatever the code page.
    const std::filesystem::path path(std::u8string(utf8Path.begin(), utf8Path.end()));
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) {
        error = "cannot read the settings file: " + (ec ? ec.message() : std::string("no such file"));
        return false;
    }
    if (!std::filesystem::is_regular_file(status)) {
        error = std::string("is ") +
                (std::filesystem::is_directory(status) ? "a folder"
                 : std::filesystem::is_fifo(status)    ? "a FIFO"
                 : std::filesystem::is_character_file(status) || std::filesystem::is_block_file(status)
                     ? "a device"
                     : "not a regular file") +
                ", not a settings file: --config reads a text file such as /etc/tarvo/station.conf";
        return false;
    }
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (!ec && size > maxSettingsFileBytes) {
        error = "is " + std::to_string(size) + " bytes, too big for a settings file (at most " +
                std::to_string(maxSettingsFileBytes) + "): is it the right file?";
        return false;
    }
    std::ifstream input(path, std::ios::binary);
    if (!input) {
        error = "cannot read the settings file";
        return false;
    }
    // Bounded even if the file grew or was replaced since it was looked at.
    text.assign(maxSettingsFileBytes + 1, '\0');
    input.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(input.gcount()));
    if (input.bad()) {
        error = "cannot read the settings file";
        return false;
    }
    if (text.size() > maxSettingsFileBytes) {
        error = "is too big for a settings file (at most " + std::to_string(maxSettingsFileBytes) + " bytes)";
        return false;
    }
    return true;
}

} // namespace tarvo::config
