#include "store/history_json.h"

#include <set>

#include "fanet/text.h"
#include "utc/iso_time.h"
#include "json/writer.h"

namespace tarvo::store {

std::string logbookJson(const std::vector<LogbookFlight>& flights, const std::string& day)
{
    std::string out;
    json::Writer w(out);
    w.beginObject();
    w.string("date", day);
    w.key("flights");
    w.beginArray();
    for (const LogbookFlight& f : flights) {
        w.beginObject();
        w.string("sender", fanet::formatAddress(f.address));
        w.key("name");
        if (f.name.empty())
            w.null();
        else
            w.string(fanet::windows1252ToUtf8(f.name));
        w.string("aircraft", fanet::aircraftName(f.aircraft));
        w.string("takeoff", record::formatIsoTime(f.flight.takeoff));
        w.key("takeoff_seen");
        w.boolean(f.flight.takeoffSeen);
        w.string("landing", record::formatIsoTime(f.flight.landing));
        w.key("landing_seen");
        w.boolean(f.flight.landingSeen);
        w.key("duration_s");
        w.integer(f.flight.duration() / 1000);
        w.key("max_alt_m");
        w.integer(f.flight.maxAlt_m);
        w.key("farthest_km");
        if (f.flight.farthest_km)
            w.number(*f.flight.farthest_km);
        else
            w.null();
        w.key("positions");
        w.count(f.fixes.size());
        w.endObject();
    }
    w.endArray();
    w.endObject();
    return out;
}

std::string historyJson(record::TimeMs from, record::TimeMs to, const std::vector<StoredPosition>& positions,
                        const std::map<fanet::Address, std::string>& names,
                        std::optional<record::TimeMs> next)
{
    std::string out;
    json::Writer w(out);
    w.beginObject();
    w.integer("from_ms", from);
    w.integer("to_ms", to);
    w.key("next_ms");
    if (next)
        w.integer(*next);
    else
        w.null();
    std::set<fanet::Address> senders;
    for (const StoredPosition& p : positions)
        senders.insert(p.src);
    w.key("names");
    w.beginObject();
    for (const fanet::Address& sender : senders)
        if (const auto it = names.find(sender); it != names.end() && !it->second.empty())
            w.string(fanet::formatAddress(sender), fanet::windows1252ToUtf8(it->second));
    w.endObject();
    w.key("positions");
    w.beginArray();
    for (const StoredPosition& p : positions) {
        w.beginArray();
        w.integer(p.fix.time);
        w.string(fanet::formatAddress(p.src));
        w.number(p.fix.position.lat_deg);
        w.number(p.fix.position.lon_deg);
        if (p.altitudeKnown)
            w.integer(p.fix.alt_m);
        else
            w.null();
        if (p.aircraft)
            w.string(fanet::aircraftName(*p.aircraft));
        else
            w.null();
        w.number(p.fix.speed_kmh);
        w.number(p.fix.climb_ms);
        w.endArray();
    }
    w.endArray();
    w.endObject();
    return out;
}

} // namespace tarvo::store
