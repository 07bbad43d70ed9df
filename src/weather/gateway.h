#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fanet/protocol.h"
#include "weather/outcome.h"
#include "weather/report.h"
#include "weather/request.h"
#include "weather/sample.h"
#include "weather/service.h"

namespace tarvo::weather {

// Whose weather: a FANET weather station, or (none) the station's own.
using Source = std::optional<fanet::Address>;
std::string sourceName(const Source& source); // "11:1FE3" or "own"

// One station sent to one service.
struct Route {
    Source source;
    Service service = Service::Windy;
    Account account;
    std::string url;        // the upload address; empty: the service's own
    TimeMs interval_ms = 0; // one report per this; 0: the service's (tests shorten it)
};

// What the health registry shows of a route. Holds no secret.
struct Counters {
    std::string source;                 // "11:1FE3" or "own"
    std::string service;                // "windy", "windguru", "wunderground"
    std::string stationId;              // the id the service gave
    std::optional<TimeMs> lastMeasured; // the last report sent: when it was measured
    std::optional<TimeMs> lastSent;     // and when it went out
    std::string lastAnswer;             // the last answer, or why there was none
    std::uint64_t sent = 0;
    std::uint64_t refused = 0;  // the service answered no (429 included)
    std::uint64_t withheld = 0; // implausible values never sent
    std::uint64_t failed = 0;   // no answer: time-out, reset, 5xx
    std::uint64_t stale = 0;    // reports dropped as older than the service takes
};

// One report on its way out.
struct Job {
    std::size_t route = 0;
    TimeMs measured = 0;
    Request request; // holds the secret: never shown
};

// The weather gateway: windows per station and service, paced as each
// service asks. The receive side calls observe(); the outbound side calls
// due() and, for each job, sendJob() (or complete() after its own send).
// Thread-safe: the two sides may be different threads.
class Gateway {
  public:
    explicit Gateway(std::vector<Route> routes, SaltSource salt = randomSalt);

    // A weather frame from `source`, received at `sample.time`. Implausible
    // values are withheld and counted on every route of the source.
    void observe(const Source& source, Sample sample);
    void observe(fanet::Address station, const fanet::Service& frame, TimeMs received)
    {
        observe(Source{station}, sampleFromService(frame, received));
    }

    // The reports whose window has closed by `now` and whose service takes
    // one now; at most one job per route is out at a time.
    std::vector<Job> due(TimeMs now);

    // Sends `job` through `client` unless it has gone stale by `clock()`,
    // and completes it. The outbound link's one step.
    Outcome sendJob(HttpClient& client, const Job& job, const std::function<TimeMs()>& clock);

    // The answer to `job`, sent at `sentAt`.
    void complete(const Job& job, const Outcome& outcome, TimeMs sentAt);

    std::vector<Counters> counters() const;

  private:
    struct Lane {
        Route route;
        Counters counters;
        std::vector<Sample> samples;
        std::optional<TimeMs> windowOpen;
        TimeMs notBefore = 0;
        bool inFlight = false;
    };
    std::string scrub(const Lane& lane, std::string text) const;

    mutable std::mutex mutex_;
    std::vector<Lane> lanes_;
    SaltSource salt_;
};

} // namespace tarvo::weather
