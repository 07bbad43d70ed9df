// The test vectors of the FANET protocol facts: each line with what it says,
// as the record docs/json.md describes, in
// tests/tarvo-cli/fixtures/vectors.expected-json (one object a line; the
// process check of `tarvo-cli decode --format json` reads the same file).
// Here the decoder's own values are held against it, field for field: a
// field the decoder gives that the record lacks fails as much as one it
// lacks.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "fanet/record.h"
#include "fanet/text.h"

namespace tarvo::fanet {
namespace {

using Value = std::variant<bool, double, std::string, std::vector<std::string>>;
using Fields = std::map<std::string, Value>;

// The records give quantities to 6 decimals.
constexpr double kSixDecimals = 0.0000005 + 1e-12;

std::string hexOf(const std::uint8_t* bytes, std::size_t size)
{
    std::string out;
    char digits[3];
    for (std::size_t i = 0; i < size; ++i) {
        std::snprintf(digits, sizeof digits, "%02X", bytes[i]);
        out += digits;
    }
    return out;
}

std::string dateOf(const BuildDate& date)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    return text;
}

template <class T> void optional(Fields& f, const char* name, const std::optional<T>& value)
{
    if (value) f[name] = static_cast<double>(*value);
}

void position(Fields& f, const Position& p)
{
    f["lat"] = p.lat_deg;
    f["lon"] = p.lon_deg;
}

// The fields of a frame's body, named as in the records.
struct BodyFields {
    Fields& f;
    const Frame& frame;

    void operator()(const Ack&) const { f["payload"] = hexOf(frame.payload.data(), frame.payload.size); }
    void operator()(const Unknown&) const { f["payload"] = hexOf(frame.payload.data(), frame.payload.size); }
    void operator()(const Tracking& t) const
    {
        position(f, t.position);
        f["online"] = t.online;
        f["aircraft"] = std::string(aircraftName(t.aircraft));
        f["alt_m"] = double(t.alt_m);
        f["speed_kmh"] = t.speed_kmh;
        f["climb_ms"] = t.climb_ms;
        f["heading_deg"] = t.heading_deg;
        optional(f, "turn_rate_dps", t.turn_rate_dps);
        optional(f, "qne_offset_m", t.qne_offset_m);
    }
    void operator()(const Name& n) const { f["name"] = windows1252ToUtf8(n.text); }
    void operator()(const Message& m) const
    {
        f["subtype"] = double(m.subtype);
        f["text"] = windows1252ToUtf8(m.text);
    }
    void operator()(const Service& s) const
    {
        f["gateway"] = s.gateway;
        f["remote_config"] = s.remote_config;
        if (s.position) position(f, *s.position);
        optional(f, "temp_c", s.temp_c);
        optional(f, "wind_heading_deg", s.wind_heading_deg);
        optional(f, "wind_speed_kmh", s.wind_speed_kmh);
        optional(f, "wind_gust_kmh", s.wind_gust_kmh);
        optional(f, "humidity_pct", s.humidity_pct);
        optional(f, "pressure_hpa", s.pressure_hpa);
        optional(f, "battery_pct", s.battery_pct);
    }
    void operator()(const GroundTracking& g) const
    {
        position(f, g.position);
        f["ground"] = std::string(groundStateName(g.state));
        f["ground_type"] = double(g.state);
        f["online"] = g.online;
    }
    void operator()(const Thermal& t) const
    {
        position(f, t.position);
        f["confidence_pct"] = double(t.confidence_pct);
        f["alt_m"] = double(t.alt_m);
        f["climb_ms"] = t.climb_ms;
        f["wind_speed_kmh"] = t.wind_speed_kmh;
        f["wind_heading_deg"] = t.wind_heading_deg;
    }
    void operator()(const HwInfo& h) const
    {
        f["ping_pong"] = h.ping_pong;
        optional(f, "device", h.device);
        if (h.build) {
            f["build"] = dateOf(*h.build);
            f["experimental"] = h.build->experimental;
        }
        if (h.icao) {
            char icao[8];
            std::snprintf(icao, sizeof icao, "%06X", static_cast<unsigned>(*h.icao));
            f["icao"] = std::string(icao);
        }
        optional(f, "uptime_min", h.uptime_min);
        optional(f, "rssi_dbm", h.rssi_dbm);
        if (h.rssi_of) f["rssi_of"] = formatAddress(*h.rssi_of);
    }
    void operator()(const HwInfoLegacy& h) const
    {
        f["device"] = double(h.device);
        f["build"] = dateOf(h.build);
        f["experimental"] = h.build.experimental;
        optional(f, "uptime_s", h.uptime_s);
    }
    void operator()(const RemoteConfig& r) const
    {
        f["subtype"] = double(r.subtype);
        f["payload"] = hexOf(frame.payload.data(), frame.payload.size);
    }
    // Its elements are objects, which this form does not hold; no vector
    // has one yet.
    void operator()(const Landmarks&) const
    {
        ADD_FAILURE() << "landmarks: no fields for a vector of this type";
    }
};

Fields fieldsOf(const std::string& line, const Decoded& decoded)
{
    Fields f{{"line", windows1252ToUtf8(line)}};
    if (const auto* frame = std::get_if<Frame>(&decoded)) {
        f["src"] = formatAddress(frame->src);
        f["broadcast"] = frame->broadcast;
        if (frame->dest) {
            f["dest"] = formatAddress(*frame->dest);
            f["ack_requested"] = frame->ack_requested;
        }
        f["signature"] = double(frame->signature);
        f["type"] = double(frame->type);
        f["frame"] = std::string(frameName(frame->body));
        std::visit(BodyFields{f, *frame}, frame->body);
    } else if (const auto* reply = std::get_if<ReceiverReply>(&decoded)) {
        f["receiver"] = reply->code;
        f["fields"] = reply->fields;
    } else {
        const auto& error = std::get<Error>(decoded);
        f["error"] = std::string(errorKindName(error.kind));
        f["detail"] = error.detail;
        if (error.src) f["src"] = formatAddress(*error.src);
        optional(f, "type", error.type);
        if (error.payload) f["payload"] = hexOf(error.payload->data(), error.payload->size);
    }
    return f;
}

Fields fieldsOf(const rapidjson::Value& record)
{
    Fields f;
    for (const auto& member : record.GetObject()) {
        const std::string name = member.name.GetString();
        const auto& v = member.value;
        if (v.IsBool()) {
            f[name] = v.GetBool();
        } else if (v.IsNumber()) {
            f[name] = v.GetDouble();
        } else if (v.IsString()) {
            f[name] = std::string(v.GetString(), v.GetStringLength());
        } else if (v.IsArray()) {
            std::vector<std::string> texts;
            for (const auto& item : v.GetArray()) {
                texts.emplace_back(item.IsString() ? item.GetString() : "(not a string)");
            }
            f[name] = texts;
        } else {
            ADD_FAILURE() << name << ": a value of a kind the vectors do not use";
        }
    }
    return f;
}

std::string show(const Value& value)
{
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, bool>) {
                return v ? "true" : "false";
            } else if constexpr (std::is_same_v<T, double>) {
                char text[32];
                std::snprintf(text, sizeof text, "%.9g", v);
                return text;
            } else if constexpr (std::is_same_v<T, std::string>) {
                return '"' + v + '"';
            } else {
                std::string all = "[";
                for (const auto& s : v)
                    all += '"' + s + "\" ";
                return all + "]";
            }
        },
        value);
}

bool same(const Value& got, const Value& want)
{
    if (got.index() != want.index()) return false;
    if (const auto* number = std::get_if<double>(&want)) {
        return std::fabs(std::get<double>(got) - *number) <= kSixDecimals;
    }
    return got == want;
}

struct Vector {
    std::string line;
    Fields expected;
};

std::vector<Vector> readVectors()
{
    std::ifstream in(TARVO_SOURCE_DIR "/tests/tarvo-cli/fixtures/vectors.expected-json");
    std::vector<Vector> vectors;
    std::string text;
    while (std::getline(in, text)) {
        rapidjson::Document record;
        record.Parse(text.c_str(), text.size());
        if (record.HasParseError() || !record.IsObject() || !record.HasMember("line") ||
            !record["line"].IsString()) {
            ADD_FAILURE() << "not a record with a line: " << text;
            continue;
        }
        // The lines are ASCII: the radio's bytes and their UTF-8 are the same.
        vectors.push_back({record["line"].GetString(), fieldsOf(record)});
    }
    return vectors;
}

TEST(FanetVectors, EachLineSaysWhatItsRecordSays)
{
    const auto vectors = readVectors();
    ASSERT_GE(vectors.size(), 20u) << "the fixture was not read";
    for (const auto& vector : vectors) {
        SCOPED_TRACE(vector.line);
        const Fields got = fieldsOf(vector.line, decodeLine(vector.line));
        for (const auto& [name, want] : vector.expected) {
            const auto found = got.find(name);
            if (found == got.end()) {
                ADD_FAILURE() << name << " missing, expected " << show(want);
            } else if (!same(found->second, want)) {
                ADD_FAILURE() << name << " is " << show(found->second) << ", expected " << show(want);
            }
        }
        for (const auto& [name, value] : got) {
            if (!vector.expected.contains(name))
                ADD_FAILURE() << name << " is " << show(value) << ", not expected";
        }
    }
}

} // namespace
} // namespace tarvo::fanet
