#include "mqtt/status.h"

#include <algorithm>
#include <cmath>

#include <rapidjson/document.h>

#include "journal/record_fields.h"
#include "utc/iso_time.h"
#include "json/writer.h"

namespace tarvo::mqtt {

namespace {

using Writer = json::Writer;

void count(Writer& w, const char* name, const std::optional<std::uint64_t>& value)
{
    if (!value) return;
    w.key(name);
    w.count(*value);
}

void time(Writer& w, const char* name, const std::optional<record::TimeMs>& value)
{
    if (value) w.string(name, record::formatIsoTime(*value));
}

const rapidjson::Value* member(const rapidjson::Value& object, std::string_view name)
{
    const auto m = object.FindMember(rapidjson::StringRef(name.data(), name.size()));
    return m == object.MemberEnd() ? nullptr : &m->value;
}

std::optional<double> finiteNumber(const rapidjson::Value& object, std::string_view name, double low,
                                   double high)
{
    const rapidjson::Value* v = member(object, name);
    if (v == nullptr || !v->IsNumber()) return std::nullopt;
    const double d = v->GetDouble();
    if (!std::isfinite(d) || d < low || d > high) return std::nullopt;
    return d;
}

// The largest whole number a page's JavaScript holds exactly; a count past
// it (2^64 - 1 from a broken or hostile station) is shown as this, never
// wrapped to a negative one.
constexpr std::uint64_t maxShownCount = (std::uint64_t{1} << 53) - 1;

std::optional<std::uint64_t> wholeCount(const rapidjson::Value& object, const char* name)
{
    const rapidjson::Value* v = member(object, name);
    if (v == nullptr || !v->IsUint64()) return std::nullopt;
    return std::min(v->GetUint64(), maxShownCount);
}

std::optional<record::TimeMs> isoTime(const rapidjson::Value& object, const char* name)
{
    const rapidjson::Value* v = member(object, name);
    if (v == nullptr || !v->IsString()) return std::nullopt;
    return record::parseIsoTime({v->GetString(), v->GetStringLength()});
}

// Shown on a terminal and in the page: printable ASCII only, and short.
bool isPlainText(std::string_view text)
{
    if (text.size() > 32) return false;
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) return false;
    return true;
}

} // namespace

std::string statusJson(const StationReport& s)
{
    std::string out;
    Writer w(out);
    w.beginObject();
    w.string("station", s.station);
    w.key("online");
    w.boolean(s.online);
    time(w, "time", s.time);
    if (!s.version.empty()) w.string("version", s.version);
    time(w, "started", s.started);
    if (s.uptime_s) {
        w.key("uptime_s");
        w.integer(*s.uptime_s);
    }
    // Named as a record's position: 1200, not 1200.0.
    if (s.position) journal::fields::writeAll(w, journal::fields::site::all, *s.position);
    count(w, "records", s.records);
    count(w, "frames", s.frames);
    count(w, "published", s.published);
    count(w, "dropped", s.dropped);
    count(w, "queued", s.queued);
    w.endObject();
    return out;
}

std::optional<StationReport> readStatusJson(std::string_view json, std::string_view station,
                                            std::string& error)
{
    rapidjson::Document document;
    document.Parse(json.data(), json.size());
    if (document.HasParseError() || !document.IsObject()) {
        error = "the status is not a JSON object";
        return std::nullopt;
    }
    const rapidjson::Value& object = document;
    const rapidjson::Value* online = member(object, "online");
    if (online == nullptr || !online->IsBool()) {
        error = "the status has no boolean \"online\"";
        return std::nullopt;
    }
    StationReport s;
    s.station = std::string(station);
    s.online = online->GetBool();
    s.time = isoTime(object, "time");
    s.started = isoTime(object, "started");
    if (const rapidjson::Value* v = member(object, "version"); v != nullptr && v->IsString()) {
        const std::string_view text(v->GetString(), v->GetStringLength());
        if (isPlainText(text)) s.version = std::string(text);
    }
    if (const rapidjson::Value* v = member(object, "uptime_s");
        v != nullptr && v->IsInt64() && v->GetInt64() >= 0)
        s.uptime_s = std::min<std::int64_t>(v->GetInt64(), static_cast<std::int64_t>(maxShownCount));
    namespace site = journal::fields::site;
    const auto lat = finiteNumber(object, site::lat.name, -90, 90);
    const auto lon = finiteNumber(object, site::lon.name, -180, 180);
    if (lat && lon) {
        s.position = record::Station{*lat, *lon, finiteNumber(object, site::alt.name, -1000, 100000)};
    }
    s.records = wholeCount(object, "records");
    s.frames = wholeCount(object, "frames");
    s.published = wholeCount(object, "published");
    s.dropped = wholeCount(object, "dropped");
    s.queued = wholeCount(object, "queued");
    return s;
}

} // namespace tarvo::mqtt
