#pragma once

// A request's query as a table, to hold every field against what a service's
// description asks for.

#include <map>
#include <string>
#include <string_view>

namespace tarvo::weather::test {

inline std::string formDecode(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The fields of `target`'s query (a URL or a request line's target); a name
// given twice is stored as "<twice>" so that a test sees it.
inline std::map<std::string, std::string> queryOf(std::string_view target)
{
    std::map<std::string, std::string> fields;
    const auto start = target.find('?');
    if (start == std::string_view::npos) return fields;
    std::string_view rest = target.substr(start + 1);
    while (!rest.empty()) {
        const auto end = rest.find('&');
        const std::string_view pair = rest.substr(0, end);
        const auto eq = pair.find('=');
        const std::string name = formDecode(pair.substr(0, eq));
        const std::string value = eq == std::string_view::npos ? "" : formDecode(pair.substr(eq + 1));
        if (!fields.emplace(name, value).second) fields[name] = "<twice>";
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    return fields;
}

} // namespace tarvo::weather::test
