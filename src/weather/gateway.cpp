#include "weather/gateway.h"

#include <algorithm>

namespace tarvo::weather {

namespace {

// A window holds what a station sends in one interval; a flood beyond this
// keeps the newest.
constexpr std::size_t maxSamplesPerWindow = 4096;

} // namespace

std::string sourceName(const Source& source)
{
    return source ? fanet::formatAddress(*source) : "own";
}

Gateway::Gateway(std::vector<Route> routes, SaltSource salt) : salt_(std::move(salt))
{
    for (Route& route : routes) {
        Lane lane;
        lane.counters.source = sourceName(route.source);
        lane.counters.service = std::string(rules(route.service).name);
        lane.counters.stationId = route.account.stationId;
        if (route.url.empty()) route.url = std::string(rules(route.service).defaultUrl);
        if (route.interval_ms <= 0) route.interval_ms = rules(route.service).interval_ms;
        lane.route = std::move(route);
        lanes_.push_back(std::move(lane));
    }
}

void Gateway::observe(const Source& source, Sample sample)
{
    const int withheld = withholdImplausible(sample);
    std::lock_guard lock(mutex_);
    for (Lane& lane : lanes_) {
        if (lane.route.source != source) continue;
        lane.counters.withheld += static_cast<std::uint64_t>(withheld);
        if (sample.empty()) continue;
        if (!lane.windowOpen) lane.windowOpen = sample.time;
        if (lane.samples.size() >= maxSamplesPerWindow) lane.samples.erase(lane.samples.begin());
        lane.samples.push_back(sample);
    }
}

std::vector<Job> Gateway::due(TimeMs now)
{
    std::lock_guard lock(mutex_);
    std::vector<Job> jobs;
    for (std::size_t i = 0; i < lanes_.size(); ++i) {
        Lane& lane = lanes_[i];
        const ServiceRules& service = rules(lane.route.service);
        if (lane.inFlight || !lane.windowOpen || now < *lane.windowOpen + lane.route.interval_ms) continue;
        if (lane.samples.empty()) {
            // A silent station sends nothing; its next frame opens a new window.
            lane.windowOpen.reset();
            continue;
        }
        if (now < lane.notBefore) continue;
        const auto span_s = static_cast<int>((now - *lane.windowOpen) / 1000);
        const std::optional<Report> report = aggregate(lane.samples, span_s);
        lane.samples.clear();
        lane.windowOpen = now;
        if (!report) continue;
        if (now - report->measured > service.maxAge_ms) {
            ++lane.counters.stale;
            continue;
        }
        lane.inFlight = true;
        jobs.push_back(
            {i, report->measured,
             buildRequest(lane.route.service, *report, lane.route.account, lane.route.url, salt_)});
    }
    return jobs;
}

Outcome Gateway::sendJob(HttpClient& client, const Job& job, const std::function<TimeMs()>& clock)
{
    const TimeMs start = clock();
    {
        std::lock_guard lock(mutex_);
        Lane& lane = lanes_.at(job.route);
        // Weather is not replayed late: a report that waited too long is
        // dropped; the next window replaces it.
        if (start - job.measured > rules(lane.route.service).maxAge_ms) {
            ++lane.counters.stale;
            lane.inFlight = false;
            return {Outcome::Kind::Stale, 0, "stale: measured too long ago"};
        }
    }
    Outcome outcome = send(client, job.request);
    complete(job, outcome, start);
    return outcome;
}

void Gateway::complete(const Job& job, const Outcome& outcome, TimeMs sentAt)
{
    std::lock_guard lock(mutex_);
    Lane& lane = lanes_.at(job.route);
    lane.inFlight = false;
    // Every attempt counts towards the service's pace, answered or not.
    TimeMs next = sentAt + lane.route.interval_ms;
    Counters& c = lane.counters;
    switch (outcome.kind) {
    case Outcome::Kind::Sent:
        ++c.sent;
        c.lastMeasured = job.measured;
        c.lastSent = sentAt;
        break;
    case Outcome::Kind::Limited:
        next = std::max(next, sentAt + outcome.retryAfter_s * 1000);
        ++c.refused;
        break;
    case Outcome::Kind::Refused:
        ++c.refused;
        break;
    case Outcome::Kind::Failed:
        ++c.failed;
        break;
    case Outcome::Kind::Stale:
        ++c.stale;
        break;
    }
    lane.notBefore = std::max(lane.notBefore, next);
    c.lastAnswer = scrub(lane, outcome.text);
}

std::string Gateway::scrub(const Lane& lane, std::string text) const
{
    // A service that echoes the secret back must not put it in our status.
    const std::string& secret = lane.route.account.secret;
    if (secret.empty()) return text;
    for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3))
        text.replace(at, secret.size(), "***");
    return text;
}

std::vector<Counters> Gateway::counters() const
{
    std::lock_guard lock(mutex_);
    std::vector<Counters> out;
    for (const Lane& lane : lanes_)
        out.push_back(lane.counters);
    return out;
}

} // namespace tarvo::weather
