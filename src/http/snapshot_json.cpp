#include "http/snapshot_json.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "fanet/text.h"
#include "utc/iso_time.h"

namespace tarvo::http {

namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

void key(Writer& w, const char* name)
{
    w.Key(name);
}

void text(Writer& w, const char* name, const std::string& raw)
{
    const std::string utf8 = fanet::windows1252ToUtf8(raw);
    w.Key(name);
    w.String(utf8.data(), static_cast<rapidjson::SizeType>(utf8.size()));
}

void string(Writer& w, const char* name, std::string_view value)
{
    w.Key(name);
    w.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
}

template <typename T> void optional(Writer& w, const char* name, const std::optional<T>& value)
{
    if (!value) return;
    w.Key(name);
    if constexpr (std::is_floating_point_v<T>)
        w.Double(*value);
    else
        w.Int64(static_cast<std::int64_t>(*value));
}

void position(Writer& w, const fanet::Position& p)
{
    key(w, "lat_deg");
    w.Double(p.lat_deg);
    key(w, "lon_deg");
    w.Double(p.lon_deg);
}

std::string_view kindName(traffic::Kind kind)
{
    switch (kind) {
    case traffic::Kind::Aircraft:
        return "aircraft";
    case traffic::Kind::Ground:
        return "ground";
    case traffic::Kind::Station:
        return "station";
    case traffic::Kind::Unknown:
        break;
    }
    return "unknown";
}

void weather(Writer& w, const fanet::Service& s)
{
    key(w, "weather");
    w.StartObject();
    key(w, "gateway");
    w.Bool(s.gateway);
    optional(w, "temp_c", s.temp_c);
    optional(w, "wind_heading_deg", s.wind_heading_deg);
    optional(w, "wind_speed_kmh", s.wind_speed_kmh);
    optional(w, "wind_gust_kmh", s.wind_gust_kmh);
    optional(w, "humidity_pct", s.humidity_pct);
    optional(w, "pressure_hpa", s.pressure_hpa);
    optional(w, "battery_pct", s.battery_pct);
    w.EndObject();
}

// Station ids: plain ASCII, checked where they came in.
void stations(Writer& w, const char* name, const std::vector<std::string>& ids)
{
    w.Key(name);
    w.StartArray();
    for (const std::string& id : ids)
        w.String(id.data(), static_cast<rapidjson::SizeType>(id.size()));
    w.EndArray();
}

void receiver(Writer& w, const traffic::Receiver& r)
{
    w.StartObject();
    string(w, "station", r.station);
    key(w, "online");
    w.Bool(r.online);
    if (r.position) {
        position(w, fanet::Position{r.position->lat_deg, r.position->lon_deg});
        optional(w, "alt_m", r.position->alt_m);
    }
    if (!r.version.empty()) string(w, "version", r.version);
    optional(w, "uptime_s", r.uptime_s);
    optional(w, "records", r.records);
    optional(w, "dropped", r.dropped);
    optional(w, "status_ms", r.time);
    w.EndObject();
}

void entry(Writer& w, const traffic::Entry& e, const std::map<fanet::Address, std::string>* lastRecords)
{
    w.StartObject();
    string(w, "address", fanet::formatAddress(e.address));
    key(w, "manufacturer");
    w.Uint(e.address.manufacturer);
    string(w, "kind", kindName(e.kind));
    if (!e.name.empty()) text(w, "name", e.name);
    if (e.position) position(w, *e.position);
    optional(w, "alt_m", e.alt_m);
    optional(w, "speed_kmh", e.speed_kmh);
    optional(w, "climb_ms", e.climb_ms);
    optional(w, "heading_deg", e.heading_deg);
    if (e.aircraft) string(w, "aircraft", fanet::aircraftName(*e.aircraft));
    if (e.groundState) string(w, "ground_state", fanet::groundStateName(*e.groundState));
    key(w, "online");
    w.Bool(e.online);
    if (e.weather) weather(w, *e.weather);
    if (e.lastMessage) text(w, "last_message", *e.lastMessage);
    key(w, "first_heard_ms");
    w.Int64(e.firstHeard);
    key(w, "last_heard_ms");
    w.Int64(e.lastHeard);
    if (e.lastPosition != 0) {
        key(w, "last_position_ms");
        w.Int64(e.lastPosition);
    }
    key(w, "frames");
    w.Uint64(e.frames);
    optional(w, "distance_km", e.distance_km);
    optional(w, "bearing_deg", e.bearing_deg);
    key(w, "help");
    w.Bool(e.helpCall);
    if (e.helpCall) {
        key(w, "help_since_ms");
        w.Int64(e.helpSince);
    }
    if (!e.heardBy.empty()) stations(w, "heard_by", e.heardBy);
    if (lastRecords) {
        if (auto it = lastRecords->find(e.address); it != lastRecords->end()) {
            key(w, "last_record");
            w.RawValue(it->second.data(), it->second.size(), rapidjson::kObjectType);
        }
    }
    w.EndObject();
}

} // namespace

std::string snapshotJson(const traffic::TrafficState& state, std::uint64_t records,
                         const std::map<fanet::Address, std::string>* lastRecords, bool sending)
{
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.SetMaxDecimalPlaces(6);
    w.StartObject();
    key(w, "now_ms");
    w.Int64(state.now());
    if (state.now() > 0) string(w, "now", record::formatIsoTime(state.now()));
    key(w, "version");
    w.Uint64(state.version());
    key(w, "records");
    w.Uint64(records);
    key(w, "station");
    if (const auto& station = state.options().station) {
        w.StartObject();
        key(w, "lat_deg");
        w.Double(station->lat_deg);
        key(w, "lon_deg");
        w.Double(station->lon_deg);
        optional(w, "alt_m", station->alt_m);
        w.EndObject();
    } else {
        w.Null();
    }

    key(w, "entries");
    w.StartArray();
    for (const traffic::Entry* e : state.sorted())
        entry(w, *e, lastRecords);
    w.EndArray();

    key(w, "thermals");
    w.StartArray();
    for (const auto& t : state.thermals()) {
        w.StartObject();
        string(w, "from", fanet::formatAddress(t.from));
        position(w, t.thermal.position);
        key(w, "confidence_pct");
        w.Int(t.thermal.confidence_pct);
        key(w, "alt_m");
        w.Int(t.thermal.alt_m);
        key(w, "climb_ms");
        w.Double(t.thermal.climb_ms);
        key(w, "wind_speed_kmh");
        w.Double(t.thermal.wind_speed_kmh);
        key(w, "wind_heading_deg");
        w.Double(t.thermal.wind_heading_deg);
        key(w, "heard_ms");
        w.Int64(t.heard);
        w.EndObject();
    }
    w.EndArray();

    key(w, "receivers");
    w.StartArray();
    for (const auto& [id, r] : state.receivers())
        receiver(w, r);
    w.EndArray();

    key(w, "messages");
    w.StartArray();
    for (const auto& m : state.messages()) {
        w.StartObject();
        string(w, "from", fanet::formatAddress(m.from));
        key(w, "time_ms");
        w.Int64(m.time);
        key(w, "subtype");
        w.Uint(m.subtype);
        text(w, "text", m.text);
        w.EndObject();
    }
    w.EndArray();

    key(w, "sending");
    w.Bool(sending);
    key(w, "sent");
    w.StartArray();
    for (const auto& f : state.sent()) {
        w.StartObject();
        key(w, "id");
        w.Uint64(f.id);
        key(w, "time_ms");
        w.Int64(f.time);
        string(w, "what", f.what);
        if (f.to) string(w, "to", fanet::formatAddress(*f.to));
        if (!f.text.empty()) text(w, "text", f.text);
        string(w, "outcome", f.outcome);
        if (!f.answer.empty()) text(w, "answer", f.answer);
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    return {buffer.GetString(), buffer.GetSize()};
}

} // namespace tarvo::http
