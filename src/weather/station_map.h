#pragma once

#include <map>
#include <string>
#include <variant>
#include <vector>

#include "config/settings_file.h"
#include "weather/gateway.h"

namespace tarvo::weather {

// One line of the map: a station to a service, the id it gave, and the file
// with its secret.
struct RouteSetting {
    Source source;
    Service service = Service::Windy;
    std::string stationId;
    std::string secretFile;
    int line = 0;
};

struct StationMap {
    std::vector<RouteSetting> routes;
    std::map<Service, std::string> urls; // changed upload addresses
    std::string caFile;                  // the authorities TLS trusts; empty: the system's
};

// The gateway's section of a settings file (docs/weather.md):
//   windy = ["11:1FE3 f07f453a /etc/tarvo/windy.secret", ...]   (also windguru, wunderground)
//   windy-url = "https://relay.example/windy"                   (also windguru-url, wunderground-url)
//   ca-file = "/etc/tarvo/relay-ca.pem"                         (instead of the system's authorities)
// The same station twice for one service, an unknown setting or a malformed
// entry is a problem, with its line.
std::variant<StationMap, config::Problem> parseStationMap(const config::Settings& settings,
                                                          std::string_view section = "weather");

// The secret on the first line of `path` (a CR before its LF taken off).
// Refused, with why in `error`: a file others may read, an empty first
// line, more than 4 KiB.
bool readSecretFile(const std::string& path, std::string& secret, std::string& error);

// The gateway's routes: each setting with the secret read from its file.
// False with the first fault in `error`.
bool loadRoutes(const StationMap& map, std::vector<Route>& routes, std::string& error);

} // namespace tarvo::weather
