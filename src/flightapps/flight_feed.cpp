#include "flightapps/flight_feed.h"

#include <algorithm>
#include <variant>

namespace tarvo::flightapps {

FlightFeed::FlightFeed(const traffic::TrafficState& state, FlightFeedOutputs outputs,
                       FlightFeedOptions options)
    : state_(state), outputs_(std::move(outputs)), options_(std::move(options)), caughtUp_(options_.caughtUp)
{
}

void FlightFeed::setOwnPosition(std::optional<OwnPosition> own)
{
    own_ = std::move(own);
}

void FlightFeed::consume(const record::Record& record)
{
    if (record.time) latest_ = std::max(latest_, *record.time);
    // Only a line that decoded as a frame: it is plain ASCII by the
    // receiver's line rules, so an app reads nothing it did not expect.
    if (!caughtUp_ || !outputs_.fanetLines || !std::holds_alternative<fanet::Frame>(record.decoded)) return;
    if (!record.line.starts_with("#FNF ")) return;
    auto line = std::make_shared<std::string>();
    line->reserve(record.line.size() + 1);
    line->append(record.line);
    line->push_back('\n');
    outputs_.fanetLines(std::move(line), 1);
}

void FlightFeed::caughtUp()
{
    if (caughtUp_) return;
    caughtUp_ = true;
    // What was heard so far is the backlog: the apps see only the present.
    options_.targets.notBefore = latest_ + 1;
}

void FlightFeed::tick(record::TimeMs now)
{
    latest_ = std::max(latest_, now);
    if (!caughtUp_) return;
    if (lastBurst_ && now - *lastBurst_ < options_.periodMs && now >= *lastBurst_) return;
    lastBurst_ = now;
    std::vector<Target> targets;
    if (own_) targets = targetsAt(state_, *own_, now, options_.targets);
    if (outputs_.nmea) {
        auto bytes = std::make_shared<const std::string>(nmeaBurst(own_, targets, now));
        const auto sentences = static_cast<std::size_t>(std::count(bytes->begin(), bytes->end(), '\n'));
        outputs_.nmea(std::move(bytes), sentences);
    }
    if (outputs_.gdl90) outputs_.gdl90(gdl90Burst(own_, targets, now, options_.identity));
}

} // namespace tarvo::flightapps
