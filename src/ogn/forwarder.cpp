#include "ogn/forwarder.h"

#include <algorithm>
#include <type_traits>
#include <utility>
#include <variant>

#include "ogn/packet.h"

namespace tarvo::ogn {

Forwarder::Forwarder(std::string station, record::TimeMs minIntervalMs)
    : station_(std::move(station)), minInterval_(minIntervalMs < 0 ? 0 : minIntervalMs)
{
}

bool Forwarder::allowPosition(fanet::Address sender, record::TimeMs time)
{
    const auto it = lastPosition_.find(sender);
    // A time that goes backwards (a replay, a clock set back) starts afresh.
    if (it != lastPosition_.end() && time >= it->second && time - it->second < minInterval_) return false;
    lastPosition_[sender] = time;
    if (lastPosition_.size() > forgetAbove_) {
        forgetOld(time);
        forgetAbove_ = std::max<std::size_t>(1024, 2 * lastPosition_.size());
    }
    return true;
}

Verdict Forwarder::consider(const record::Record& record, record::TimeMs now, std::string& packet)
{
    const auto* frame = std::get_if<fanet::Frame>(&record.decoded);
    if (frame == nullptr) return Verdict::NotCarried;
    const record::TimeMs time = record.time.value_or(now);
    return std::visit(
        [&](const auto& body) {
            using T = std::decay_t<decltype(body)>;
            if constexpr (std::is_same_v<T, fanet::Tracking> || std::is_same_v<T, fanet::GroundTracking>) {
                if (!body.online) return Verdict::Filtered;
                if (!allowPosition(frame->src, time)) return Verdict::RateLimited;
                if constexpr (std::is_same_v<T, fanet::Tracking>)
                    packet = trackingPacket(station_, frame->src, body, time);
                else
                    packet = groundTrackingPacket(station_, frame->src, body, time);
                return Verdict::Packet;
            } else if constexpr (std::is_same_v<T, fanet::Name>) {
                auto text = namePacket(station_, frame->src, body, time);
                if (!text) return Verdict::NotCarried;
                packet = std::move(*text);
                return Verdict::Packet;
            } else if constexpr (std::is_same_v<T, fanet::Service>) {
                if (!carriesWeather(body) || frame->src.manufacturer == 0x06) return Verdict::NotCarried;
                auto text = weatherPacket(station_, frame->src, body, time);
                if (!text) return Verdict::Unfit;
                packet = std::move(*text);
                return Verdict::Packet;
            } else {
                return Verdict::NotCarried;
            }
        },
        frame->body);
}

void Forwarder::forgetOld(record::TimeMs time)
{
    for (auto it = lastPosition_.begin(); it != lastPosition_.end();) {
        if (time - it->second >= minInterval_ || time < it->second)
            it = lastPosition_.erase(it);
        else
            ++it;
    }
}

} // namespace tarvo::ogn
