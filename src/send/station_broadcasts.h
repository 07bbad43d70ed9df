#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "fanet/encode.h"
#include "send/sender.h"

namespace tarvo::send {

// The weather a sensor script keeps in a small JSON object, fields named as
// in a service record (docs/json.md): lat, lon, temp_c, wind_heading_deg,
// wind_speed_kmh, wind_gust_kmh, humidity_pct, pressure_hpa, battery_pct.
struct WeatherFileValues {
    fanet::Service weather; // only the weather members set
    std::optional<double> lat;
    std::optional<double> lon;
    std::chrono::system_clock::time_point written; // when it was measured
};

// The file's values as they stand, unchecked but for being numbers. Whatever
// fails is said in words: a missing or unreadable file, one older than
// `maxAge`, one that is not such an object.
std::variant<WeatherFileValues, std::string> readWeatherValues(const std::string& path,
                                                               std::chrono::seconds maxAge);

// The file's weather as the station broadcasts it. Without lat and lon,
// `station` is the position. Besides readWeatherValues' faults, one that
// holds no value to send, or has no position, is said in words.
std::variant<fanet::ServiceReport, std::string>
readWeatherFile(const std::string& path, std::optional<fanet::Position> station, std::chrono::seconds maxAge);

// A station's own broadcasts on a live source: its name every 10 minutes,
// and its weather every 40 s while the weather file is fresh. A problem with
// the file is reported once (until the file is good again) and nothing is
// sent for it; receiving goes on whatever happens here. A kind still waiting
// in the sender is not queued again.
class StationBroadcasts {
  public:
    struct Options {
        std::optional<Outgoing> name; // nameFrame's
        std::string weatherFile;      // none when empty
        std::optional<fanet::Position> station;
        SteadyMs nameEveryMs = 10 * 60'000;
        SteadyMs weatherEveryMs = 40'000;
        std::chrono::seconds weatherMaxAge{10 * 60};
    };
    using Report = std::function<void(const std::string&)>;

    StationBroadcasts(Options options, Sender& sender, Report report);
    // Queues what is due at `now`; the first of each at the first tick.
    void tick(SteadyMs now);

  private:
    Options options_;
    Sender& sender_;
    Report report_;
    std::optional<SteadyMs> nextName_;
    std::optional<SteadyMs> nextWeather_;
    std::string reported_; // the last problem said, until the file is good
};

} // namespace tarvo::send
