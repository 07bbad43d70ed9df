#include "weather/station_map.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <tuple>

namespace tarvo::weather {

namespace {

config::Problem problem(const config::Setting& setting, std::string what)
{
    return {setting.line, setting.name, std::move(what), true};
}

std::string_view nextWord(std::string_view& text)
{
    const auto start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos) {
        text = {};
        return {};
    }
    text.remove_prefix(start);
    const auto end = text.find_first_of(" \t");
    const std::string_view word = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end);
    return word;
}

// A text from the file as a message may quote it: no control characters.
std::string printable(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return out;
}

std::string_view trimmed(std::string_view text)
{
    const auto start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos) return {};
    return text.substr(start, text.find_last_not_of(" \t") - start + 1);
}

} // namespace

std::variant<StationMap, config::Problem> parseStationMap(const config::Settings& settings,
                                                          std::string_view section)
{
    StationMap map;
    std::set<std::tuple<Source, Service>> seen;
    for (const config::Setting& setting : settings.settings) {
        if (setting.section != section) continue;
        const std::string_view name = setting.name;
        if (name == "ca-file") {
            if (setting.array || setting.values.size() != 1 ||
                setting.values[0].kind != config::Value::Kind::Text || setting.values[0].text.empty())
                return problem(setting, "is one file name in quotes");
            map.caFile = setting.values[0].text;
            continue;
        }
        if (name.ends_with("-url")) {
            const auto service = serviceNamed(name.substr(0, name.size() - 4));
            if (!service) return problem(setting, "is no setting of the weather gateway");
            if (setting.array || setting.values.size() != 1 ||
                setting.values[0].kind != config::Value::Kind::Text)
                return problem(setting, "is one address in quotes");
            const std::string& url = setting.values[0].text;
            if (!url.starts_with("http://") && !url.starts_with("https://"))
                return problem(setting, "is not an http:// or https:// address");
            map.urls[*service] = url;
            continue;
        }
        const auto service = serviceNamed(name);
        if (!service)
            return problem(setting,
                           "is no setting of the weather gateway (windy, windguru, wunderground, each "
                           "with -url, and ca-file)");
        for (const config::Value& value : setting.values) {
            if (value.kind != config::Value::Kind::Text)
                return problem(setting, "holds texts \"ADDRESS STATION-ID SECRET-FILE\"");
            std::string_view rest = value.text;
            const std::string_view address = nextWord(rest);
            const std::string_view id = nextWord(rest);
            const std::string_view file = trimmed(rest);
            if (address.empty() || id.empty() || file.empty())
                return problem(setting,
                               "'" + printable(value.text) + "' is not \"ADDRESS STATION-ID SECRET-FILE\"");
            RouteSetting route;
            if (address != "own") {
                const auto parsed = fanet::parseAddress(address);
                if (!parsed)
                    return problem(setting,
                                   "'" + printable(address) + "' is not a FANET address MM:DDDD (or own)");
                route.source = *parsed;
            }
            if (!seen.insert({route.source, *service}).second)
                return problem(setting,
                               sourceName(route.source) + " is sent to " + std::string(name) + " twice");
            route.service = *service;
            route.stationId = id;
            route.secretFile = file;
            route.line = setting.line;
            map.routes.push_back(std::move(route));
        }
    }
    return map;
}

bool readSecretFile(const std::string& path, std::string& secret, std::string& error)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const auto status = fs::status(path, ec);
    if (ec || !fs::is_regular_file(status)) {
        error = "cannot read the secret file '" + path + "'";
        return false;
    }
    using fs::perms;
    if ((status.permissions() & (perms::group_all | perms::others_all)) != perms::none) {
        error = "the secret file '" + path + "' may be read by other users (chmod 600 it)";
        return false;
    }
    constexpr std::uintmax_t limit = 4096;
    if (fs::file_size(path, ec) > limit || ec) {
        error = "the secret file '" + path + "' is longer than 4 KiB";
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    std::string line;
    if (!file || !std::getline(file, line)) line.clear();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) {
        error = "the secret file '" + path + "' has no secret on its first line";
        return false;
    }
    secret = std::move(line);
    return true;
}

bool loadRoutes(const StationMap& map, std::vector<Route>& routes, std::string& error)
{
    for (const RouteSetting& setting : map.routes) {
        Route route;
        route.source = setting.source;
        route.service = setting.service;
        route.account.stationId = setting.stationId;
        if (!readSecretFile(setting.secretFile, route.account.secret, error)) return false;
        if (const auto url = map.urls.find(setting.service); url != map.urls.end()) route.url = url->second;
        routes.push_back(std::move(route));
    }
    return true;
}

} // namespace tarvo::weather
