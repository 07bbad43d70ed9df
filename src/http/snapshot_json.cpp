#include "http/snapshot_json.h"

#include "fanet/text.h"
#include "journal/record_fields.h"
#include "utc/iso_time.h"
#include "json/writer.h"

namespace tarvo::http {

namespace {

namespace fields = journal::fields;

using Writer = json::Writer;

// Radio text: Windows-1252 bytes, converted.
void text(Writer& w, std::string_view name, const std::string& raw)
{
    w.string(name, fanet::windows1252ToUtf8(raw));
}

template <typename T> void optional(Writer& w, std::string_view name, const std::optional<T>& value)
{
    fields::writeValue(w, name, value, nullptr);
}

void position(Writer& w, const fanet::Position& p)
{
    fields::writeAll(w, fields::position::all, p);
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
    w.key("weather");
    w.beginObject();
    fields::write(w, fields::service::gateway, s);
    fields::writeAll(w, fields::service::weather, s);
    w.endObject();
}

// Station ids: plain ASCII, checked where they came in.
void stations(Writer& w, std::string_view name, const std::vector<std::string>& ids)
{
    w.key(name);
    w.beginArray();
    for (const std::string& id : ids)
        w.string(id);
    w.endArray();
}

void receiver(Writer& w, const traffic::Receiver& r)
{
    w.beginObject();
    w.string("station", r.station);
    w.boolean("online", r.online);
    if (r.position) fields::writeAll(w, fields::site::all, *r.position);
    if (!r.version.empty()) w.string("version", r.version);
    optional(w, "uptime_s", r.uptime_s);
    optional(w, "records", r.records);
    optional(w, "dropped", r.dropped);
    optional(w, "status_ms", r.time);
    w.endObject();
}

void entry(Writer& w, const traffic::Entry& e, const std::map<fanet::Address, std::string>* lastRecords)
{
    namespace tracking = fields::tracking;
    w.beginObject();
    w.string("address", fanet::formatAddress(e.address));
    w.count("manufacturer", e.address.manufacturer);
    w.string("kind", kindName(e.kind));
    if (!e.name.empty()) text(w, "name", e.name);
    if (e.position) position(w, *e.position);
    optional(w, tracking::alt.name, e.alt_m);
    optional(w, tracking::speed.name, e.speed_kmh);
    optional(w, tracking::climb.name, e.climb_ms);
    optional(w, tracking::heading.name, e.heading_deg);
    if (e.aircraft) w.string(tracking::aircraft.name, fanet::aircraftName(*e.aircraft));
    if (e.groundState) w.string("ground_state", fanet::groundStateName(*e.groundState));
    w.boolean("online", e.online);
    if (e.weather) weather(w, *e.weather);
    if (e.lastMessage) text(w, "last_message", *e.lastMessage);
    w.integer("first_heard_ms", e.firstHeard);
    w.integer("last_heard_ms", e.lastHeard);
    if (e.lastPosition != 0) w.integer("last_position_ms", e.lastPosition);
    w.count("frames", e.frames);
    optional(w, "distance_km", e.distance_km);
    optional(w, "bearing_deg", e.bearing_deg);
    w.boolean("help", e.helpCall);
    if (e.helpCall) w.integer("help_since_ms", e.helpSince);
    if (!e.heardBy.empty()) stations(w, "heard_by", e.heardBy);
    if (lastRecords) {
        if (auto it = lastRecords->find(e.address); it != lastRecords->end()) {
            w.key("last_record");
            w.raw(it->second);
        }
    }
    w.endObject();
}

} // namespace

std::string snapshotJson(const traffic::TrafficState& state, std::uint64_t records,
                         const std::map<fanet::Address, std::string>* lastRecords, bool sending)
{
    std::string out;
    Writer w(out);
    w.beginObject();
    w.integer("now_ms", state.now());
    if (state.now() > 0) w.string("now", record::formatIsoTime(state.now()));
    w.count("version", state.version());
    w.count("records", records);
    w.key("station");
    if (const auto& station = state.options().station) {
        w.beginObject();
        fields::writeAll(w, fields::site::all, *station);
        w.endObject();
    } else {
        w.null();
    }

    w.key("entries");
    w.beginArray();
    for (const traffic::Entry* e : state.sorted())
        entry(w, *e, lastRecords);
    w.endArray();

    w.key("thermals");
    w.beginArray();
    for (const auto& t : state.thermals()) {
        w.beginObject();
        w.string("from", fanet::formatAddress(t.from));
        position(w, t.thermal.position);
        fields::writeAll(w, fields::thermal::all, t.thermal);
        w.integer("heard_ms", t.heard);
        w.endObject();
    }
    w.endArray();

    w.key("receivers");
    w.beginArray();
    for (const auto& [id, r] : state.receivers())
        receiver(w, r);
    w.endArray();

    w.key("messages");
    w.beginArray();
    for (const auto& message : state.messages()) {
        w.beginObject();
        w.string("from", fanet::formatAddress(message.from));
        w.integer("time_ms", message.time);
        w.count("subtype", message.subtype);
        text(w, "text", message.text);
        w.endObject();
    }
    w.endArray();

    w.boolean("sending", sending);
    w.key("sent");
    w.beginArray();
    for (const auto& f : state.sent()) {
        w.beginObject();
        w.count("id", f.id);
        w.integer("time_ms", f.time);
        w.string("what", f.what);
        if (f.to) w.string("to", fanet::formatAddress(*f.to));
        if (!f.text.empty()) text(w, "text", f.text);
        w.string("outcome", f.outcome);
        if (!f.answer.empty()) text(w, "answer", f.answer);
        w.endObject();
    }
    w.endArray();
    w.endObject();
    return out;
}

} // namespace tarvo::http
