#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <variant>

#include "config/settings_file.h"
#include "health/station_status.h"
#include "net/outbound_link.h"
#include "record/pipeline.h"
#include "run/outlets.h"
#include "run/report_error.h"
#include "send/station_broadcasts.h"
#include "weather/curl_client.h"
#include "weather/station_map.h"

namespace tarvo::run {

namespace {

// How often the link's thread looks for windows that have closed.
constexpr int pollMs = 200;
// How often the station's own weather file is looked at: each new write is
// one measurement.
constexpr record::TimeMs ownWeatherReadMs = 1000;

void logToStderr(std::string_view text)
{
    reportError("weather: " + std::string(text));
}

const char* kindName(weather::Outcome::Kind kind)
{
    switch (kind) {
    case weather::Outcome::Kind::Sent:
        return "sent";
    case weather::Outcome::Kind::Refused:
        return "refused";
    case weather::Outcome::Kind::Limited:
        return "too soon";
    case weather::Outcome::Kind::Stale:
        return "stale";
    case weather::Outcome::Kind::Failed:
        break;
    }
    return "failed";
}

// The routes of the [weather] section of `path`, their secrets read, and
// its CA file; false with the file's line and what is wrong in `error`.
bool loadWeatherRoutes(const LiveOptions& options, std::vector<weather::Route>& routes, std::string& caFile,
                       std::string& error)
{
    const std::string& path = options.weatherConfig;
    std::string text;
    if (!config::readSettingsFile(path, text, error)) {
        error = path + ": " + error;
        return false;
    }
    auto settings = config::parseSettings(text);
    if (const auto* problem = std::get_if<config::Problem>(&settings)) {
        error = path + ":" + std::to_string(problem->line) + ": " + problem->what;
        return false;
    }
    auto map = weather::parseStationMap(std::get<config::Settings>(settings));
    if (const auto* problem = std::get_if<config::Problem>(&map)) {
        error = path + ":" + std::to_string(problem->line) + ": " +
                (problem->setting.empty() ? "" : "setting '" + problem->setting + "': ") + problem->what;
        return false;
    }
    const auto& stations = std::get<weather::StationMap>(map);
    for (const weather::RouteSetting& route : stations.routes)
        if (!route.source && options.ownWeatherFile.empty()) {
            error = path + ":" + std::to_string(route.line) + ": setting '" +
                    std::string(weather::rules(route.service).name) +
                    "': 'own' is the station's own weather, read from monitor's --weather-file, which is not "
                    "given";
            return false;
        }
    std::error_code missing;
    if (!stations.caFile.empty() &&
        (!std::filesystem::is_regular_file(stations.caFile, missing) || !std::ifstream(stations.caFile))) {
        error = path + ": [weather]: cannot read the CA file '" + stations.caFile + "'";
        return false;
    }
    caFile = stations.caFile;
    if (!weather::loadRoutes(stations, routes, error)) {
        error = path + ": [weather]: " + error;
        return false;
    }
    if (!options.weatherTimingMs.empty())
        for (weather::Route& route : routes)
            route.interval_ms = options.weatherTimingMs.front();
    return true;
}

// The link's one protocol: the gateway's due reports, each sent by
// Gateway::sendJob on the link's thread. A report that got no answer ends
// the "connection", so that the link pauses before the next; the report
// itself is not kept (the next window replaces it).
class WeatherTransport final : public net::LinkTransport {
  public:
    WeatherTransport(weather::Gateway& gateway, const record::Clock& clock, std::string caFile)
        : gateway_(gateway), clock_(clock), client_(limits(std::move(caFile)))
    {
    }

    void connection(net::OutboundLink& link) override
    {
        link_ = &link;
        link.setState(net::LinkState::Connected);
        bool answered = false;
        const auto now = [this] { return clock_.now(); };
        while (!link.stopping()) {
            bool failed = false;
            for (const weather::Job& job : gateway_.due(now())) {
                if (link.stopping()) break;
                const weather::Outcome outcome = gateway_.sendJob(client_, job, now);
                if (outcome.kind == weather::Outcome::Kind::Sent) link.sent(1, job.request.url.size());
                const bool answer = outcome.kind == weather::Outcome::Kind::Sent ||
                                    outcome.kind == weather::Outcome::Kind::Refused ||
                                    outcome.kind == weather::Outcome::Kind::Limited;
                if (answer && !answered) {
                    answered = true;
                    link.accepted();
                }
                if (outcome.kind == weather::Outcome::Kind::Failed) failed = true;
                if (outcome.kind != weather::Outcome::Kind::Sent) sayOnce(job.route, outcome);
            }
            sayWithheld();
            if (failed) return;
            std::unique_lock lock(mutex_);
            wake_.wait_for(lock, std::chrono::milliseconds(pollMs), [&] { return link.stopping(); });
        }
    }

    void notify() override
    {
        std::lock_guard lock(mutex_);
        wake_.notify_all();
    }

  private:
    weather::CurlLimits limits(std::string caFile)
    {
        weather::CurlLimits limits;
        limits.caFile = std::move(caFile);
        limits.abort = [this] { return link_ != nullptr && link_->stopping(); };
        return limits;
    }

    // One line per route and kind of failure, not one per report: the
    // status counts the rest.
    void sayOnce(std::size_t route, const weather::Outcome& outcome)
    {
        if (!said_.insert({route, outcome.kind}).second) return;
        const weather::Counters c = gateway_.counters().at(route);
        logToStderr(c.source + " to " + c.service + " (" + c.stationId + "): " + kindName(outcome.kind) +
                    ": " + c.lastAnswer + " (said once; /api/status counts them)");
    }

    void sayWithheld()
    {
        for (const weather::Counters& c : gateway_.counters())
            if (c.withheld > 0 && withheldSaid_.insert(c.source).second)
                logToStderr(c.source + ": implausible values withheld, never sent (/api/status counts them)");
    }

    weather::Gateway& gateway_;
    const record::Clock& clock_;
    net::OutboundLink* link_ = nullptr;
    weather::CurlClient client_;
    std::set<std::pair<std::size_t, weather::Outcome::Kind>> said_;
    std::set<std::string> withheldSaid_;
    std::mutex mutex_;
    std::condition_variable wake_;
};

// Weather frames, and the station's own weather file, to the gateway:
// cheap, on the receive loop.
class WeatherFeed final : public record::RecordConsumer {
  public:
    WeatherFeed(weather::Gateway& gateway, std::string ownFile)
        : gateway_(gateway), ownFile_(std::move(ownFile))
    {
    }
    void consume(const record::Record& record) override
    {
        const auto* frame = std::get_if<fanet::Frame>(&record.decoded);
        if (frame == nullptr || !record.time) return;
        if (const auto* service = std::get_if<fanet::Service>(&frame->body))
            gateway_.observe(frame->src, *service, *record.time);
    }
    // Each new write of the own weather file is one measurement, made when
    // it was written. Its faults are said by the broadcasts, which read it
    // too; a file too old to broadcast is too old to upload.
    void tick(record::TimeMs now) override
    {
        if (ownFile_.empty() || now < nextRead_) return;
        nextRead_ = now + ownWeatherReadMs;
        const auto read = send::readWeatherValues(ownFile_, send::StationBroadcasts::Options{}.weatherMaxAge);
        const auto* values = std::get_if<send::WeatherFileValues>(&read);
        if (values == nullptr || values->written == lastWritten_) return;
        lastWritten_ = values->written;
        const auto written =
            std::chrono::duration_cast<std::chrono::milliseconds>(values->written.time_since_epoch()).count();
        gateway_.observe(weather::Source{}, weather::sampleFromService(values->weather, written));
    }

  private:
    weather::Gateway& gateway_;
    std::string ownFile_;
    record::TimeMs nextRead_ = 0;
    std::chrono::system_clock::time_point lastWritten_;
};

// A [weather] section in --config: the club's weather stations to Windy,
// Windguru and Weather Underground, on a thread of its own; nothing stale,
// so a backlog is not sent.
class WeatherOutlet final : public Outlet {
  public:
    // `ownFile`: the station's own weather, for the "own" routes; empty: none.
    WeatherOutlet(RunParts& parts, std::vector<weather::Route> routes, std::string ownFile,
                  std::string caFile)
        : gateway_(std::move(routes)), feed_(gateway_, std::move(ownFile)),
          transport_(gateway_, parts.pipeline.clock(), std::move(caFile)),
          link_(std::make_unique<net::OutboundLink>(linkSettings(), transport_, pauseSaidOnce())),
          gate_(std::make_unique<record::AfterCatchUp>(feed_, parts.start == Start::Live))
    {
        parts.pipeline.add(*gate_);
        link_->start();
    }

    void stop() override
    {
        gate_.reset();
        link_->stop(); // a transfer under way is ended: weather is not sent late
    }
    void report(health::StationStatus& out) const override
    {
        out.weather.clear(); // the status is filled again each second, not made anew
        for (const weather::Counters& c : gateway_.counters()) {
            health::StationStatus::WeatherRoute r;
            r.station = c.source;
            r.service = c.service;
            r.stationId = c.stationId;
            r.lastMeasured = c.lastMeasured;
            r.lastSent = c.lastSent;
            r.lastAnswer = c.lastAnswer;
            r.sent = c.sent;
            r.refused = c.refused;
            r.withheld = c.withheld;
            r.failed = c.failed;
            r.stale = c.stale;
            out.weather.push_back(std::move(r));
        }
    }
    void describe(StartLine& line) const override
    {
        std::set<std::string> services;
        for (const weather::Counters& c : gateway_.counters())
            services.insert(c.service);
        std::string names;
        for (const std::string& name : services)
            names += (names.empty() ? "" : " ") + name;
        line.uplinks.push_back("weather to " + names);
    }

  private:
    // The link pauses after each failure; a service down for a day would
    // fill the journal with its pauses. The failures are said once per
    // station, service and kind; the pause once per run.
    static net::OutboundLink::Log pauseSaidOnce()
    {
        return [said = false](std::string_view text) mutable {
            if (said) return;
            said = true;
            logToStderr("uploads paused after a failure, " + std::string(text) +
                        " (pauses said once; /api/status counts the failures)");
        };
    }

    static net::LinkSettings linkSettings()
    {
        net::LinkSettings settings;
        settings.reconnect.firstMs = 5'000;
        settings.reconnect.maxMs = 300'000;
        return settings;
    }

    weather::Gateway gateway_;
    WeatherFeed feed_;
    WeatherTransport transport_;
    std::unique_ptr<net::OutboundLink> link_;
    std::unique_ptr<record::AfterCatchUp> gate_;
};

} // namespace

std::string checkWeatherAvailable()
{
    return {};
}

std::unique_ptr<Outlet> makeWeatherOutlet(RunParts& parts, OutletError& error)
{
    std::vector<weather::Route> routes;
    std::string caFile;
    if (!loadWeatherRoutes(parts.options, routes, caFile, error.text)) {
        error.usage = true;
        return nullptr;
    }
    const bool own = std::any_of(routes.begin(), routes.end(), [](const auto& r) { return !r.source; });
    return std::make_unique<WeatherOutlet>(parts, std::move(routes), own ? parts.options.ownWeatherFile : "",
                                           std::move(caFile));
}

} // namespace tarvo::run
