#include "mqtt/station_queues.h"

#include <algorithm>

namespace tarvo::mqtt {

namespace {

// Quiet stations are looked for at most this often: the table is walked.
constexpr record::TimeMs sweepEveryMs = 10000;
// What a queued message costs beside its payload.
constexpr std::size_t messageOverhead = 64;

std::size_t cost(const Incoming& message)
{
    return message.payload.size() + message.station.size() + messageOverhead;
}

} // namespace

StationQueues::StationQueues(StationQueueLimits limits) : limits_(limits) {}

void StationQueues::forgetQuiet(record::TimeMs now)
{
    nextSweep_ = now + sweepEveryMs;
    for (auto it = stations_.begin(); it != stations_.end();) {
        if (it->second.queue.empty() && it->second.inOrder == 0 &&
            now - it->second.tally.lastHeard >= limits_.quietMs) {
            it = stations_.erase(it);
            ++totals_.forgotten;
        } else {
            ++it;
        }
    }
}

StationQueues::Station* StationQueues::admit(std::string_view id, record::TimeMs now)
{
    if (now >= nextSweep_) forgetQuiet(now);
    if (const auto it = stations_.find(id); it != stations_.end()) return &it->second;
    if (stations_.size() >= limits_.maxStations) {
        // The station heard from longest ago makes room, if it has been
        // quiet long enough; until one can have been, nobody is looked for.
        if (now < noRoomUntil_) return nullptr;
        auto oldest = stations_.end();
        for (auto it = stations_.begin(); it != stations_.end(); ++it)
            if (it->second.queue.empty() && it->second.inOrder == 0 &&
                (oldest == stations_.end() || it->second.tally.lastHeard < oldest->second.tally.lastHeard))
                oldest = it;
        if (oldest == stations_.end() || now - oldest->second.tally.lastHeard < limits_.evictQuietMs) {
            noRoomUntil_ = oldest == stations_.end() ? now + 1000
                                                     : oldest->second.tally.lastHeard + limits_.evictQuietMs;
            return nullptr;
        }
        stations_.erase(oldest);
        ++totals_.forgotten;
    }
    return &stations_.emplace(std::string(id), Station{}).first->second;
}

void StationQueues::dropOne(Station& pushed)
{
    // The station that pushed loses its own oldest when it holds at least
    // its share; else the one that holds most.
    Station* victim = &pushed;
    if (pushed.bytes * turns_.size() < bytes_) {
        for (Station* s : turns_)
            if (s->bytes > victim->bytes) victim = s;
    }
    if (victim->queue.empty()) return;
    const std::size_t bytes = cost(victim->queue.front().message);
    victim->queue.pop_front();
    victim->bytes -= bytes;
    bytes_ -= bytes;
    --queued_;
    ++victim->tally.dropped;
    ++totals_.dropped;
    if (victim->queue.empty()) {
        victim->inTurn = false;
        std::erase(turns_, victim);
    }
}

StationQueues::Put StationQueues::put(Incoming message, bool retained, bool oversized)
{
    std::lock_guard lock(mutex_);
    Station* station = admit(message.station, message.arrival);
    if (station == nullptr) {
        ++totals_.refused;
        return Put::Refused;
    }
    station->tally.lastHeard = message.arrival;
    if (oversized) {
        ++station->tally.oversized;
        ++totals_.oversized;
        return Put::Oversized;
    }
    if (retained && message.kind == TopicKind::Records) {
        ++station->tally.retained;
        ++totals_.retained;
        return Put::Retained;
    }
    const std::size_t bytes = cost(message);
    const std::uint64_t id = nextId_++;
    station->queue.push_back(Queued{std::move(message), id});
    order_.emplace_back(station, id);
    ++station->inOrder;
    station->bytes += bytes;
    bytes_ += bytes;
    ++queued_;
    ++station->tally.messages;
    ++totals_.messages;
    if (!station->inTurn) {
        station->inTurn = true;
        turns_.push_back(station);
    }
    while (queued_ > limits_.maxMessages || bytes_ > limits_.maxBytes)
        dropOne(*station);
    if (order_.size() > 2 * queued_ + 1024) compactOrder();
    return Put::Queued;
}

// A station's messages leave in the order they came (dropped: its oldest;
// taken: the oldest of all), so an entry of order_ is still queued exactly
// when its id is at least that of the station's oldest message.
void StationQueues::compactOrder()
{
    std::deque<std::pair<Station*, std::uint64_t>> kept;
    for (const auto& [station, id] : order_) {
        if (!station->queue.empty() && id >= station->queue.front().id)
            kept.emplace_back(station, id);
        else
            --station->inOrder;
    }
    order_ = std::move(kept);
}

std::optional<Incoming> StationQueues::tryPop()
{
    std::lock_guard lock(mutex_);
    while (!order_.empty()) {
        const auto [station, id] = order_.front();
        order_.pop_front();
        --station->inOrder;
        if (station->queue.empty() || station->queue.front().id != id) continue; // dropped
        Incoming message = std::move(station->queue.front().message);
        station->queue.pop_front();
        const std::size_t bytes = cost(message);
        station->bytes -= bytes;
        bytes_ -= bytes;
        --queued_;
        if (station->queue.empty()) {
            station->inTurn = false;
            std::erase(turns_, station);
        }
        return message;
    }
    return std::nullopt;
}

std::map<std::string, StationTally> StationQueues::tallies() const
{
    std::lock_guard lock(mutex_);
    std::map<std::string, StationTally> out;
    for (const auto& [id, station] : stations_)
        out.emplace(id, station.tally);
    return out;
}

StationQueueTotals StationQueues::totals() const
{
    std::lock_guard lock(mutex_);
    StationQueueTotals out = totals_;
    out.stations = stations_.size();
    out.queued = queued_;
    return out;
}

} // namespace tarvo::mqtt
