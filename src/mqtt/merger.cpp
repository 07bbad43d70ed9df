#include "mqtt/merger.h"

#include <algorithm>
#include <bitset>
#include <limits>

namespace tarvo::mqtt {

namespace {

// How far back a station's copies count for its clock offset: long enough
// to include a copy that came without delay, short enough to follow a clock
// that was set.
constexpr record::TimeMs offsetWindowMs = 10 * 60 * 1000;
constexpr std::size_t maxOffsetSamples = 512;
// Sequence numbers remembered per station; QoS 1 sends again only what the
// broker had not acknowledged, a few dozen at most.
constexpr std::size_t seqWindow = 1024;

// What makes two copies the same frame: sender, type and payload, however
// each receiver wrote the line. Other lines (receiver replies, errors) are
// a station's own: keyed by station and line.
void makeKey(std::string& key, const fanet::Decoded& decoded, std::string_view station, std::string_view line)
{
    key.clear();
    if (const auto* frame = std::get_if<fanet::Frame>(&decoded)) {
        key += 'F';
        key += static_cast<char>(frame->src.manufacturer);
        key += static_cast<char>(frame->src.device >> 8);
        key += static_cast<char>(frame->src.device & 0xFF);
        key += static_cast<char>(frame->type);
        key.append(reinterpret_cast<const char*>(frame->payload.data()), frame->payload.size);
        return;
    }
    key += 'L';
    key.append(station);
    key += '\0';
    key.append(line);
}

record::TimeMs distance(record::TimeMs a, record::TimeMs b)
{
    return a > b ? a - b : b - a;
}

} // namespace

struct Merger::StationState {
    // (arrival, arrival - station time), increasing in both: the front is
    // the smallest offset within offsetWindowMs.
    std::deque<std::pair<record::TimeMs, record::TimeMs>> offsets;
    record::TimeMs lastHeard = 0;
    std::optional<std::uint64_t> run;
    std::uint64_t maxSeq = 0;
    bool anySeq = false;
    std::bitset<seqWindow> seen; // by seq % seqWindow, for seqs in (maxSeq - seqWindow, maxSeq]

    std::optional<record::TimeMs> offset() const
    {
        if (offsets.empty()) return std::nullopt;
        return offsets.front().second;
    }

    void addOffset(record::TimeMs arrival, record::TimeMs value)
    {
        while (!offsets.empty() && offsets.back().second >= value)
            offsets.pop_back();
        offsets.emplace_back(arrival, value);
        while (offsets.size() > maxOffsetSamples || offsets.front().first < arrival - offsetWindowMs)
            offsets.pop_front();
    }

    // True when this run and sequence number came before.
    bool repeated(std::uint64_t copyRun, std::uint64_t seq)
    {
        if (run && copyRun < *run) return false; // a late copy of an earlier run: cannot tell, let it be
        if (!run || copyRun > *run) {
            run = copyRun;
            anySeq = false;
            seen.reset();
        }
        if (!anySeq || seq > maxSeq) {
            const std::uint64_t gap = anySeq ? seq - maxSeq : seqWindow;
            if (gap >= seqWindow) {
                seen.reset();
            } else {
                for (std::uint64_t s = maxSeq + 1; s < seq; ++s)
                    seen.reset(s % seqWindow);
            }
            seen.set(seq % seqWindow);
            maxSeq = seq;
            anySeq = true;
            return false;
        }
        if (maxSeq - seq >= seqWindow) return true; // older than any reordering: a repeat
        if (seen.test(seq % seqWindow)) return true;
        seen.set(seq % seqWindow);
        return false;
    }
};

struct Merger::Group {
    std::string key;
    record::TimeMs firstArrival = 0;
    record::TimeMs refTime = 0; // the first copy's time on the merger's clock
    bool frame = false;
    bool out = false;
    record::TimeMs outAt = 0;
    record::HeardBy heard;
    std::vector<std::optional<record::TimeMs>> stationTimes; // beside heard.stations
    // Until it goes out.
    std::string line;
    std::unique_ptr<fanet::Decoded> decoded;
};

Merger::Merger(MergeSettings settings) : settings_(settings) {}

Merger::~Merger() = default;

Merger::StationState& Merger::stationFor(std::string_view station, record::TimeMs now)
{
    auto it = stations_.find(station);
    if (it == stations_.end()) {
        if (stations_.size() >= std::max<std::size_t>(1, settings_.maxStations)) {
            auto oldest = stations_.begin();
            for (auto s = stations_.begin(); s != stations_.end(); ++s)
                if (s->second->lastHeard < oldest->second->lastHeard) oldest = s;
            stations_.erase(oldest);
        }
        it = stations_.emplace(std::string(station), std::make_unique<StationState>()).first;
    }
    it->second->lastHeard = now;
    return *it->second;
}

void Merger::forgetStation(std::string_view station)
{
    if (const auto it = stations_.find(station); it != stations_.end()) stations_.erase(it);
}

std::optional<record::TimeMs> Merger::clockOffset(std::string_view station) const
{
    const auto it = stations_.find(station);
    if (it == stations_.end()) return std::nullopt;
    return it->second->offset();
}

void Merger::add(const StationCopy& copy)
{
    ++counts_.received;
    StationState& state = stationFor(copy.station, copy.arrival);
    if (copy.run && copy.seq && state.repeated(*copy.run, *copy.seq)) {
        ++counts_.repeats;
        return;
    }
    record::TimeMs ref = copy.arrival;
    bool clockOff = false;
    if (copy.time) {
        state.addOffset(copy.arrival, copy.arrival - *copy.time);
        const record::TimeMs offset = *state.offset();
        ref = *copy.time + offset;
        clockOff = offset > settings_.clockToleranceMs || offset < -settings_.clockToleranceMs;
    }
    if (clockOff) ++counts_.clockOff;

    auto decoded = std::make_unique<fanet::Decoded>(fanet::decodeLine(copy.line));
    makeKey(key_, *decoded, copy.station, copy.line);

    Group* best = nullptr;
    record::TimeMs bestDistance = std::numeric_limits<record::TimeMs>::max();
    const auto [first, last] = index_.equal_range(key_);
    for (auto it = first; it != last; ++it) {
        Group& g = *it->second;
        const auto member = std::find(g.heard.stations.begin(), g.heard.stations.end(), copy.station);
        if (member != g.heard.stations.end()) {
            // Without sequence numbers the same station time says it is the
            // same copy again; otherwise the sender said it twice.
            const auto at = static_cast<std::size_t>(member - g.heard.stations.begin());
            if (!copy.seq && copy.time && g.stationTimes[at] == copy.time) {
                ++counts_.repeats;
                return;
            }
            continue;
        }
        const record::TimeMs d = distance(g.refTime, ref);
        if (g.frame && d <= settings_.windowMs && d < bestDistance) {
            best = &g;
            bestDistance = d;
        }
    }
    if (best != nullptr) {
        if (best->out) {
            ++counts_.late;
            return;
        }
        ++counts_.duplicates;
        best->heard.stations.emplace_back(copy.station);
        best->stationTimes.push_back(copy.time);
        if (clockOff) best->heard.clockOff.emplace_back(copy.station);
        return;
    }

    auto group = std::make_unique<Group>();
    group->key = key_;
    group->firstArrival = copy.arrival;
    group->refTime = ref;
    group->frame = std::holds_alternative<fanet::Frame>(*decoded);
    group->heard.stations.emplace_back(copy.station);
    group->stationTimes.push_back(copy.time);
    if (clockOff) group->heard.clockOff.emplace_back(copy.station);
    group->line = std::string(copy.line);
    group->decoded = std::move(decoded);
    index_.emplace(group->key, group.get());
    groups_.push_back(std::move(group));
}

void Merger::emitFront(record::TimeMs now, const Deliver& deliver)
{
    Group& g = *groups_[out_++];
    const record::Record record{g.line, g.firstArrival, *g.decoded, &g.heard};
    ++counts_.merged;
    deliver(record);
    g.out = true;
    g.outAt = now;
    g.line = std::string();
    g.decoded.reset();
}

void Merger::takeDue(record::TimeMs now, const Deliver& deliver)
{
    while (out_ < groups_.size()) {
        const Group& g = *groups_[out_];
        const bool complete = !g.frame || (settings_.expectedStations > 0 &&
                                           g.heard.stations.size() >= settings_.expectedStations);
        if (!complete && now < g.firstArrival + settings_.holdMs && held() <= settings_.maxHeld) break;
        emitFront(now, deliver);
    }
    forgetOld(now);
}

void Merger::flush(const Deliver& deliver)
{
    const record::TimeMs now = groups_.empty() ? 0 : groups_.back()->firstArrival;
    while (out_ < groups_.size())
        emitFront(now, deliver);
}

std::optional<record::TimeMs> Merger::nextDue() const
{
    if (out_ >= groups_.size()) return std::nullopt;
    const Group& g = *groups_[out_];
    if (!g.frame || (settings_.expectedStations > 0 && g.heard.stations.size() >= settings_.expectedStations))
        return g.firstArrival;
    return g.firstArrival + settings_.holdMs;
}

void Merger::forgetFront()
{
    Group* g = groups_.front().get();
    const auto [first, last] = index_.equal_range(g->key);
    for (auto it = first; it != last; ++it) {
        if (it->second == g) {
            index_.erase(it);
            break;
        }
    }
    groups_.pop_front();
    --out_;
}

void Merger::forgetOld(record::TimeMs now)
{
    while (out_ > 0 && groups_.front()->outAt + settings_.rememberMs < now)
        forgetFront();
    while (out_ > settings_.maxRemembered) {
        forgetFront();
        ++counts_.forgottenEarly;
    }
}

} // namespace tarvo::mqtt
