#include "weather/service.h"

#include <array>

namespace tarvo::weather {

namespace {

constexpr TimeMs minute = 60'000;

// Windy takes one update per station per 5 minutes; Windguru asks for about
// one a minute and refuses anything older than 2 hours; Weather Underground
// sets no pace for this protocol. A report older than its window is replaced
// by the next, well inside Windguru's limit.
const std::array<ServiceRules, 3> table{{
    {"windy", "https://stations.windy.com/api/v2/observation/update", 5 * minute, 5 * minute},
    {"windguru", "http://www.windguru.cz/upload/api.php", minute, minute},
    {"wunderground", "https://weatherstation.wunderground.com/weatherstation/updateweatherstation.php",
     5 * minute, 5 * minute},
}};

} // namespace

const ServiceRules& rules(Service service)
{
    return table[static_cast<std::size_t>(service)];
}

std::optional<Service> serviceNamed(std::string_view name)
{
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].name == name) return static_cast<Service>(i);
    return std::nullopt;
}

} // namespace tarvo::weather
