#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "weather/sample.h"

namespace tarvo::weather {

enum class Service { Windy, Windguru, WeatherUnderground };

// What each service asks of us (docs/weather.md says where each is written).
struct ServiceRules {
    std::string_view name;       // as the settings file names it
    std::string_view defaultUrl; // the service's own upload address
    TimeMs interval_ms;          // one report per station per this
    TimeMs maxAge_ms;            // older reports are never sent
};

const ServiceRules& rules(Service service);
std::optional<Service> serviceNamed(std::string_view name);

} // namespace tarvo::weather
