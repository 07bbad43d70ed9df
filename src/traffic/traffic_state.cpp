#include "traffic/traffic_state.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <type_traits>
#include <variant>

namespace tarvo::traffic {

namespace {

constexpr double earthRadiusKm = 6371.0088; // mean radius (IUGG)
constexpr double degToRad = std::numbers::pi / 180.0;

// A thermal reported again by the same sender this close to an earlier one
// is the same thermal, updated.
constexpr double sameThermalKm = 0.5;

} // namespace

double distanceKm(const fanet::Position& from, const fanet::Position& to)
{
    // Haversine: well-conditioned for the short distances a radio reaches.
    const double lat1 = from.lat_deg * degToRad;
    const double lat2 = to.lat_deg * degToRad;
    const double dLat = lat2 - lat1;
    const double dLon = (to.lon_deg - from.lon_deg) * degToRad;
    const double a = std::sin(dLat / 2) * std::sin(dLat / 2) +
                     std::cos(lat1) * std::cos(lat2) * std::sin(dLon / 2) * std::sin(dLon / 2);
    return 2 * earthRadiusKm * std::asin(std::min(1.0, std::sqrt(a)));
}

double bearingDeg(const fanet::Position& from, const fanet::Position& to)
{
    const double lat1 = from.lat_deg * degToRad;
    const double lat2 = to.lat_deg * degToRad;
    const double dLon = (to.lon_deg - from.lon_deg) * degToRad;
    const double y = std::sin(dLon) * std::cos(lat2);
    const double x = std::cos(lat1) * std::sin(lat2) - std::sin(lat1) * std::cos(lat2) * std::cos(dLon);
    double bearing = std::atan2(y, x) / degToRad;
    if (bearing < 0) bearing += 360.0;
    if (bearing >= 360.0) bearing -= 360.0;
    return bearing;
}

TrafficState::TrafficState(Options options) : options_(std::move(options)) {}

Entry& TrafficState::entryFor(fanet::Address address, record::TimeMs time)
{
    auto found = entries_.find(address);
    if (found != entries_.end()) return found->second;
    if (entries_.size() >= options_.maxEntries) evictOne();
    Entry& entry = entries_[address];
    entry.address = address;
    entry.firstHeard = time;
    return entry;
}

void TrafficState::evictOne()
{
    auto oldest = entries_.end();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->second.helpCall) continue;
        if (oldest == entries_.end() || it->second.lastHeard < oldest->second.lastHeard) oldest = it;
    }
    // Only help calls left: the oldest of them goes rather than the new one.
    if (oldest == entries_.end()) oldest = entries_.begin();
    if (oldest != entries_.end()) entries_.erase(oldest);
}

void TrafficState::place(Entry& entry, const fanet::Position& position)
{
    entry.position = position;
    if (!options_.station) return;
    const fanet::Position station{options_.station->lat_deg, options_.station->lon_deg};
    entry.distance_km = distanceKm(station, position);
    entry.bearing_deg = bearingDeg(station, position);
}

void TrafficState::addThermal(fanet::Address from, const fanet::Thermal& thermal, record::TimeMs time)
{
    ThermalEntry* target = nullptr;
    for (auto& known : thermals_) {
        if (known.from == from && distanceKm(known.thermal.position, thermal.position) < sameThermalKm) {
            target = &known;
            break;
        }
    }
    if (target == nullptr) {
        if (thermals_.size() >= options_.maxThermals) thermals_.pop_front();
        target = &thermals_.emplace_back();
        target->from = from;
    }
    target->thermal = thermal;
    target->heard = time;
    if (options_.station) {
        const fanet::Position station{options_.station->lat_deg, options_.station->lon_deg};
        target->distance_km = distanceKm(station, thermal.position);
        target->bearing_deg = bearingDeg(station, thermal.position);
    }
}

void TrafficState::consume(const record::Record& record)
{
    const auto* frame = std::get_if<fanet::Frame>(&record.decoded);
    if (frame == nullptr) return; // receiver replies and broken lines say nothing about the air
    const record::TimeMs time = record.time.value_or(now_);
    now_ = std::max(now_, time);

    Entry& entry = entryFor(frame->src, time);
    entry.lastHeard = time;
    ++entry.frames;
    ++version_;
    if (record.heardBy)
        entry.heardBy = record.heardBy->stations;
    else
        entry.heardBy.clear();

    std::visit(
        [&](const auto& body) {
            using T = std::decay_t<decltype(body)>;
            if constexpr (std::is_same_v<T, fanet::Tracking>) {
                entry.kind = Kind::Aircraft;
                place(entry, body.position);
                entry.lastPosition = time;
                entry.alt_m = body.alt_m;
                entry.speed_kmh = body.speed_kmh;
                entry.climb_ms = body.climb_ms;
                entry.heading_deg = body.heading_deg;
                entry.aircraft = body.aircraft;
                entry.groundState.reset();
                entry.online = body.online;
            } else if constexpr (std::is_same_v<T, fanet::GroundTracking>) {
                entry.kind = Kind::Ground;
                place(entry, body.position);
                entry.lastPosition = time;
                // A ground frame carries no altitude or motion: the last
                // flight's figures would only mislead.
                entry.alt_m.reset();
                entry.speed_kmh.reset();
                entry.climb_ms.reset();
                entry.heading_deg.reset();
                entry.groundState = body.state;
                entry.online = body.online;
                // A later harmless state does not clear the call: someone
                // has to have seen it.
                if (fanet::isHelpCall(body.state) && !entry.helpCall) {
                    entry.helpCall = true;
                    entry.helpSince = time;
                }
            } else if constexpr (std::is_same_v<T, fanet::Name>) {
                entry.name = body.text;
            } else if constexpr (std::is_same_v<T, fanet::Message>) {
                entry.lastMessage = body.text;
                if (options_.messagesKept == 0) return;
                if (messages_.size() >= options_.messagesKept) messages_.pop_front();
                messages_.push_back(MessageEntry{frame->src, time, body.subtype, body.text});
            } else if constexpr (std::is_same_v<T, fanet::Service>) {
                entry.kind = Kind::Station;
                entry.weather = body;
                if (body.position) {
                    place(entry, *body.position);
                    entry.lastPosition = time;
                }
            } else if constexpr (std::is_same_v<T, fanet::Thermal>) {
                addThermal(frame->src, body, time);
            }
        },
        frame->body);
}

void TrafficState::tick(record::TimeMs now)
{
    now_ = std::max(now_, now);
    const auto before = entries_.size() + thermals_.size();
    std::erase_if(entries_, [&](const auto& item) {
        const Entry& entry = item.second;
        record::TimeMs ttl = entry.kind == Kind::Station ? options_.stationTtlMs : options_.aircraftTtlMs;
        if (entry.helpCall) ttl = std::max(ttl, options_.helpTtlMs);
        return now_ - entry.lastHeard > ttl;
    });
    std::erase_if(thermals_,
                  [&](const ThermalEntry& thermal) { return now_ - thermal.heard > options_.thermalTtlMs; });
    if (entries_.size() + thermals_.size() != before) ++version_;
}

std::vector<const Entry*> TrafficState::sorted() const
{
    std::vector<const Entry*> out;
    out.reserve(entries_.size());
    for (const auto& item : entries_)
        out.push_back(&item.second);
    const bool byDistance = options_.station.has_value();
    std::stable_sort(out.begin(), out.end(), [byDistance](const Entry* a, const Entry* b) {
        if (a->helpCall != b->helpCall) return a->helpCall;
        if (a->helpCall) return a->helpSince < b->helpSince; // the oldest call waits longest
        if (byDistance && a->distance_km.has_value() != b->distance_km.has_value())
            return a->distance_km.has_value();
        if (byDistance && a->distance_km && *a->distance_km != *b->distance_km)
            return *a->distance_km < *b->distance_km;
        return a->lastHeard > b->lastHeard;
    });
    return out;
}

bool TrafficState::acknowledge(fanet::Address address)
{
    const auto found = entries_.find(address);
    if (found == entries_.end() || !found->second.helpCall) return false;
    found->second.helpCall = false;
    ++version_;
    return true;
}

std::size_t TrafficState::helpCalls() const
{
    return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(),
                                                  [](const auto& item) { return item.second.helpCall; }));
}

void TrafficState::noteSent(SentEntry entry)
{
    ++version_;
    const auto known =
        std::find_if(sent_.begin(), sent_.end(), [&entry](const SentEntry& e) { return e.id == entry.id; });
    if (known != sent_.end()) {
        *known = std::move(entry);
        return;
    }
    if (sent_.size() >= std::max<std::size_t>(options_.sentKept, 1)) sent_.pop_front();
    sent_.push_back(std::move(entry));
}

void TrafficState::setReceiver(Receiver receiver)
{
    std::string station = receiver.station;
    receivers_.insert_or_assign(std::move(station), std::move(receiver));
    ++version_;
}

void TrafficState::removeReceiver(const std::string& station)
{
    if (receivers_.erase(station) > 0) ++version_;
}

} // namespace tarvo::traffic
