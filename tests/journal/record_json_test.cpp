#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include <rapidjson/document.h>

#include "fanet/text.h"
#include "journal/journal_line.h"
#include "journal/record_json.h"
#include "tests/journal/radio_texts.h"

namespace tarvo::journal {
namespace {

using fanet::Address;
using fanet::Decoded;
using fanet::Frame;

// What one field must hold after a real parser has read the output back.
// std::monostate: present, checked apart.
using Value = std::variant<std::monostate, bool, std::int64_t, double, std::string>;
struct Field {
    std::string name;
    Value value;
};

fanet::Payload payloadOf(std::initializer_list<std::uint8_t> bytes)
{
    fanet::Payload payload;
    for (const std::uint8_t b : bytes)
        payload.bytes[payload.size++] = b;
    return payload;
}

Frame frameOf(Address src, std::uint8_t type, fanet::Body body, fanet::Payload payload = {})
{
    Frame frame;
    frame.src = src;
    frame.broadcast = true;
    frame.type = type;
    frame.payload = payload;
    frame.body = std::move(body);
    return frame;
}

rapidjson::Document parse(const std::string& json)
{
    rapidjson::Document document;
    document.Parse(json.data(), json.size());
    EXPECT_FALSE(document.HasParseError()) << json;
    EXPECT_TRUE(document.IsObject()) << json;
    return document;
}

std::string write(std::string_view line, const Decoded& decoded, std::optional<record::TimeMs> time = {})
{
    std::string out = "prefix ";
    appendRecordJson(out, record::Record{line, time, decoded});
    EXPECT_EQ(out.substr(0, 7), "prefix ") << "appends, keeps what was there";
    out.erase(0, 7);
    EXPECT_EQ(out.find('\n'), std::string::npos) << out;
    return out;
}

// Compares every member: the names (none missing, none extra) and values.
void expectFields(const rapidjson::Value& object, const std::vector<Field>& fields, const std::string& json)
{
    std::set<std::string> wanted, got;
    for (const Field& f : fields)
        wanted.insert(f.name);
    for (auto m = object.MemberBegin(); m != object.MemberEnd(); ++m)
        got.insert(m->name.GetString());
    EXPECT_EQ(got, wanted) << json;
    for (const Field& f : fields) {
        const auto m = object.FindMember(f.name.c_str());
        if (m == object.MemberEnd()) continue;
        const rapidjson::Value& v = m->value;
        std::visit(
            [&](const auto& want) {
                using T = std::decay_t<decltype(want)>;
                if constexpr (std::is_same_v<T, std::monostate>) {
                } else if constexpr (std::is_same_v<T, bool>) {
                    ASSERT_TRUE(v.IsBool()) << f.name << " in " << json;
                    EXPECT_EQ(v.GetBool(), want) << f.name;
                } else if constexpr (std::is_same_v<T, std::int64_t>) {
                    ASSERT_TRUE(v.IsInt64()) << f.name << " in " << json;
                    EXPECT_EQ(v.GetInt64(), want) << f.name;
                } else if constexpr (std::is_same_v<T, double>) {
                    ASSERT_TRUE(v.IsNumber()) << f.name << " in " << json;
                    EXPECT_EQ(v.GetDouble(), want) << f.name << " in " << json;
                } else {
                    ASSERT_TRUE(v.IsString()) << f.name << " in " << json;
                    EXPECT_EQ(std::string(v.GetString(), v.GetStringLength()), want) << f.name;
                }
            },
            f.value);
    }
}

std::vector<Field> frameFields(std::string line, std::string src, std::int64_t type, std::string frame,
                               std::vector<Field> more)
{
    std::vector<Field> fields{{"line", line},      {"src", src},
                              {"broadcast", true}, {"signature", std::int64_t{0}},
                              {"type", type},      {"frame", frame}};
    fields.insert(fields.end(), more.begin(), more.end());
    return fields;
}

struct Case {
    std::string line;
    Decoded decoded;
    std::vector<Field> fields;
};

// The protocol's test vectors, decoded by hand as fanet/ gives them, and
// what their JSON must say. Quantities are given as the decoders compute
// them (n / 93206, n * 0.1, ...), expectations as the decimals the JSON
// carries.
std::vector<Case> frameCases()
{
    std::vector<Case> cases;
    using I = std::int64_t;

    fanet::Tracking tracking;
    tracking.position = {4397664 / 93206.0, 397107 / 46603.0};
    tracking.aircraft = fanet::AircraftType::Paraglider;
    tracking.alt_m = 441;
    tracking.heading_deg = 140 * 360.0 / 256;
    cases.push_back({"#FNF 20,C9E,1,0,1,B,601A43330F06B91100008C", frameOf({0x20, 0xC9E}, 1, tracking),
                     frameFields("#FNF 20,C9E,1,0,1,B,601A43330F06B91100008C", "20:0C9E", 1, "tracking",
                                 {{"lat", 47.182199},
                                  {"lon", 8.521061},
                                  {"online", false},
                                  {"aircraft", "paraglider"},
                                  {"alt_m", I{441}},
                                  {"speed_kmh", 0.0},
                                  {"climb_ms", 0.0},
                                  {"heading_deg", 196.875}})});

    fanet::Tracking full;
    full.position = {4269985 / 93206.0, 291585 / 46603.0};
    full.online = true;
    full.aircraft = fanet::AircraftType::Hangglider;
    full.alt_m = 5000;
    full.speed_kmh = 48 * 5 * 0.5;
    full.climb_ms = -23 * 0.1; // -2.3000000000000003 in binary
    full.heading_deg = 192 * 360.0 / 256;
    full.turn_rate_dps = -12 * 4 * 0.25;
    full.qne_offset_m = 100;
    cases.push_back({"#FNF 11,2B5,1,0,1,D,A12741017304E2ACB069C05099", frameOf({0x11, 0x2B5}, 1, full),
                     frameFields("#FNF 11,2B5,1,0,1,D,A12741017304E2ACB069C05099", "11:02B5", 1, "tracking",
                                 {{"lat", 45.81234},
                                  {"lon", 6.256786},
                                  {"online", true},
                                  {"aircraft", "hangglider"},
                                  {"alt_m", I{5000}},
                                  {"speed_kmh", 120.0},
                                  {"climb_ms", -2.3},
                                  {"heading_deg", 270.0},
                                  {"turn_rate_dps", -12.0},
                                  {"qne_offset_m", I{100}}})});

    fanet::GroundTracking distress;
    distress.position = {4278155 / 93206.0, 298259 / 46603.0};
    distress.state = 14;
    distress.online = true;
    cases.push_back({"#FNF FC,1A2B,1,0,7,7,8B4741138D04E1", frameOf({0xFC, 0x1A2B}, 7, distress),
                     frameFields("#FNF FC,1A2B,1,0,7,7,8B4741138D04E1", "FC:1A2B", 7, "ground_tracking",
                                 {{"lat", 45.899996},
                                  {"lon", 6.399996},
                                  {"ground", "distress"},
                                  {"ground_type", I{14}},
                                  {"online", true}})});

    cases.push_back({"#FNF 8,4C,1,0,2,A,5AFC726963682053FC64",
                     frameOf({8, 0x4C}, 2,
                             fanet::Name{"Z\xFCrich S\xFC"
                                         "d"}),
                     frameFields("#FNF 8,4C,1,0,2,A,5AFC726963682053FC64", "08:004C", 2, "name",
                                 {{"name", "Z\u00FCrich S\u00FCd"}})});

    Frame message = frameOf({0x11, 0x1FE3}, 3, fanet::Message{0, "Yes"});
    message.broadcast = false;
    auto messageFields = frameFields("#FNF 11,1FE3,0,0,3,4,00596573", "11:1FE3", 3, "message",
                                     {{"subtype", I{0}}, {"text", "Yes"}});
    messageFields[2].value = false;
    cases.push_back({"#FNF 11,1FE3,0,0,3,4,00596573", message, messageFields});

    // Overheard by a module in promiscuous mode on its way to another station.
    Frame overheard = message;
    overheard.dest = Address{0x08, 0x4C};
    overheard.ack_requested = true;
    auto overheardFields =
        frameFields("#FNF 11,1FE3,0,0,3,4,00596573,8,4C,1", "11:1FE3", 3, "message",
                    {{"dest", "08:004C"}, {"ack_requested", true}, {"subtype", I{0}}, {"text", "Yes"}});
    overheardFields[2].value = false;
    cases.push_back({"#FNF 11,1FE3,0,0,3,4,00596573,8,4C,1", overheard, overheardFields});

    fanet::Service weather;
    weather.header = 0x7A;
    weather.remote_config = false;
    weather.position = fanet::Position{4274903 / 93206.0, 290006 / 46603.0};
    weather.temp_c = -7 * 0.5;
    weather.wind_heading_deg = 160 * 360.0 / 256;
    weather.wind_speed_kmh = 62 * 0.2;
    weather.wind_gust_kmh = 40 * 5 * 0.2;
    weather.humidity_pct = 205 * 0.4;
    weather.pressure_hpa = 5832 / 10.0 + 430;
    weather.battery_pct = 15 * 100.0 / 15;
    cases.push_back({"#FNF 1,110,1,0,4,F,7AD73A41D66C04F9A03EA8CDC8160F", frameOf({1, 0x110}, 4, weather),
                     frameFields("#FNF 1,110,1,0,4,F,7AD73A41D66C04F9A03EA8CDC8160F", "01:0110", 4, "service",
                                 {{"gateway", false},
                                  {"remote_config", false},
                                  {"lat", 45.865105},
                                  {"lon", 6.222904},
                                  {"temp_c", -3.5},
                                  {"wind_heading_deg", 225.0},
                                  {"wind_speed_kmh", 12.4},
                                  {"wind_gust_kmh", 40.0},
                                  {"humidity_pct", 82.0},
                                  {"pressure_hpa", 1013.2},
                                  {"battery_pct", 100.0}})});

    fanet::Service gateway;
    gateway.header = 0x84;
    gateway.gateway = true;
    gateway.remote_config = true;
    cases.push_back({"#FNF FB,100,1,0,4,1,84", frameOf({0xFB, 0x100}, 4, gateway),
                     frameFields("#FNF FB,100,1,0,4,1,84", "FB:0100", 4, "service",
                                 {{"gateway", true}, {"remote_config", true}})});

    fanet::Thermal thermal;
    thermal.position = {4271631 / 93206.0, 292201 / 46603.0};
    thermal.confidence_pct = 5 * 100 / 7;
    thermal.alt_m = 1800;
    thermal.climb_ms = 25 * 0.1;
    thermal.wind_speed_kmh = 20 * 0.5;
    thermal.wind_heading_deg = 64 * 360.0 / 256;
    cases.push_back({"#FNF 11,2B5,1,0,9,B,0F2E416975040857191440", frameOf({0x11, 0x2B5}, 9, thermal),
                     frameFields("#FNF 11,2B5,1,0,9,B,0F2E416975040857191440", "11:02B5", 9, "thermal",
                                 {{"lat", 45.83},
                                  {"lon", 6.270004},
                                  {"confidence_pct", I{71}},
                                  {"alt_m", I{1800}},
                                  {"climb_ms", 2.5},
                                  {"wind_speed_kmh", 10.0},
                                  {"wind_heading_deg", 90.0}})});

    fanet::HwInfo info;
    info.header = 0x50;
    info.device = 0x12;
    info.build = fanet::BuildDate{2024, 3, 7, false};
    info.uptime_min = 10;
    cases.push_back({"#FNF A,493,1,0,A,6,5012670A0A00", frameOf({0xA, 0x493}, 10, info),
                     frameFields("#FNF A,493,1,0,A,6,5012670A0A00", "0A:0493", 10, "hw_info",
                                 {{"ping_pong", false},
                                  {"device", I{18}},
                                  {"build", "2024-03-07"},
                                  {"experimental", false},
                                  {"uptime_min", I{10}}})});

    fanet::HwInfo signal;
    signal.header = 0x88;
    signal.ping_pong = true;
    signal.icao = 0x4B0A2F;
    signal.rssi_dbm = -80;
    signal.rssi_of = Address{0x11, 0x1FE3};
    cases.push_back(
        {"#FNF 8,1234,1,0,A,5,08E211E31F", frameOf({8, 0x1234}, 10, signal),
         frameFields(
             "#FNF 8,1234,1,0,A,5,08E211E31F", "08:1234", 10, "hw_info",
             {{"ping_pong", true}, {"icao", "4B0A2F"}, {"rssi_dbm", I{-80}}, {"rssi_of", "11:1FE3"}})});

    fanet::HwInfoLegacy legacy;
    legacy.device = 3;
    legacy.build = fanet::BuildDate{2021, 12, 31, true};
    legacy.uptime_s = 3600;
    cases.push_back(
        {"#FNF 1,2,1,0,8,5,03", frameOf({1, 2}, 8, legacy),
         frameFields(
             "#FNF 1,2,1,0,8,5,03", "01:0002", 8, "hw_info_legacy",
             {{"device", I{3}}, {"build", "2021-12-31"}, {"experimental", true}, {"uptime_s", I{3600}}})});

    Frame ack = frameOf({0x11, 0x2B5}, 0, fanet::Ack{});
    ack.broadcast = false;
    ack.signature = 0xDEADBEEF;
    auto ackFields = frameFields("#FNF 11,2B5,0,DEADBEEF,0,0,", "11:02B5", 0, "ack", {{"payload", ""}});
    ackFields[2].value = false;
    ackFields[3].value = I{0xDEADBEEF};
    cases.push_back({"#FNF 11,2B5,0,DEADBEEF,0,0,", ack, ackFields});

    cases.push_back({"#FNF 1,1,1,0,6,2,03FF",
                     frameOf({1, 1}, 6, fanet::RemoteConfig{3}, payloadOf({0x03, 0xFF})),
                     frameFields("#FNF 1,1,1,0,6,2,03FF", "01:0001", 6, "remote_config",
                                 {{"subtype", I{3}}, {"payload", "03FF"}})});

    cases.push_back({"#FNF 1,1,1,0,C,2,ABCD", frameOf({1, 1}, 12, fanet::Unknown{}, payloadOf({0xAB, 0xCD})),
                     frameFields("#FNF 1,1,1,0,C,2,ABCD", "01:0001", 12, "unknown", {{"payload", "ABCD"}})});
    return cases;
}

TEST(RecordJson, FramesOfEveryTypeReadBackFieldByField)
{
    for (const Case& c : frameCases()) {
        SCOPED_TRACE(c.line);
        const std::string json = write(c.line, c.decoded);
        expectFields(parse(json), c.fields, json);
    }
}

TEST(RecordJson, LandmarksCarryTheirElements)
{
    fanet::Landmarks area;
    area.ttl_min = 120;
    area.subtype = 9;
    area.layer = 2;
    area.wind_sectors = 0x81;
    area.elements = {{{45.5, 6.25}, 400.0, 1000, 2500},
                     {{-45.500031, -6.25}, std::nullopt, std::nullopt, {}}};
    const std::string json = write("#FNF 1,1,1,0,5,0,", frameOf({1, 1}, 5, area));
    const rapidjson::Document d = parse(json);
    expectFields(d["elements"][0],
                 {{"lat", 45.5},
                  {"lon", 6.25},
                  {"radius_m", 400.0},
                  {"alt_m", std::int64_t{1000}},
                  {"alt_top_m", std::int64_t{2500}}},
                 json);
    expectFields(d["elements"][1], {{"lat", -45.500031}, {"lon", -6.25}}, json);
    rapidjson::Document rest;
    rest.CopyFrom(d, rest.GetAllocator());
    rest.RemoveMember("elements");
    expectFields(rest,
                 frameFields("#FNF 1,1,1,0,5,0,", "01:0001", 5, "landmarks",
                             {{"ttl_min", std::int64_t{120}},
                              {"subtype", std::int64_t{9}},
                              {"layer", std::int64_t{2}},
                              {"wind_sectors", std::int64_t{0x81}}}),
                 json);

    fanet::Landmarks text;
    text.subtype = 0;
    text.ttl_min = 10;
    text.elements = {{{1.0, 2.0}, std::nullopt, std::nullopt, std::nullopt}};
    text.text = "Landeplatz \xB0";
    const std::string textJson = write("#FNF 1,1,1,0,5,0,", frameOf({1, 1}, 5, text));
    const rapidjson::Document t = parse(textJson);
    EXPECT_STREQ(t["text"].GetString(), "Landeplatz \u00B0");
    EXPECT_FALSE(t.HasMember("wind_sectors"));
    ASSERT_EQ(t["elements"].Size(), 1u);

    area.elements.clear();
    const rapidjson::Document empty = parse(write("#FNF 1,1,1,0,5,0,", frameOf({1, 1}, 5, area)));
    EXPECT_TRUE(empty["elements"].IsArray() && empty["elements"].Empty());
    EXPECT_FALSE(empty.HasMember("text")) << "text only for subtype 0";
}

TEST(RecordJson, ErrorsRepliesAndTheTime)
{
    fanet::Error length;
    length.kind = fanet::ErrorKind::Length;
    length.detail = "length field says 5 bytes, payload has 4";
    length.src = Address{1, 1};
    length.type = 2;
    length.payload = payloadOf({0x41, 0x42, 0x43, 0x44});
    std::string json = write("#FNF 1,1,1,0,2,5,41424344", length, 1797177243123);
    expectFields(parse(json),
                 {{"time", "2026-12-13T15:54:03.123Z"},
                  {"line", "#FNF 1,1,1,0,2,5,41424344"},
                  {"error", "length"},
                  {"detail", length.detail},
                  {"src", "01:0001"},
                  {"type", std::int64_t{2}},
                  {"payload", "41424344"}},
                 json);

    fanet::Error shortFrame;
    shortFrame.kind = fanet::ErrorKind::Short;
    shortFrame.detail = "tracking needs 11 bytes, has 3";
    json = write("#FNX", shortFrame, -1);
    expectFields(parse(json),
                 {{"time", "1969-12-31T23:59:59.999Z"},
                  {"line", "#FNX"},
                  {"error", "short"},
                  {"detail", shortFrame.detail}},
                 json);

    json = write("#FNA 11,1FE3", fanet::ReceiverReply{"FNA", {"11", "1FE3"}});
    const rapidjson::Document d = parse(json);
    expectFields(d, {{"line", "#FNA 11,1FE3"}, {"receiver", "FNA"}, {"fields", std::monostate{}}}, json);
    ASSERT_TRUE(d["fields"].IsArray());
    ASSERT_EQ(d["fields"].Size(), 2u);
    EXPECT_STREQ(d["fields"][0].GetString(), "11");
    EXPECT_STREQ(d["fields"][1].GetString(), "1FE3");

    const rapidjson::Document none = parse(write("#DGP", fanet::ReceiverReply{"DGP", {}}));
    EXPECT_TRUE(none["fields"].IsArray() && none["fields"].Empty());
}

// A merged record names the stations that heard it, and those whose clock
// was off only when there are any.
TEST(RecordJson, MergedRecordsSayWhoHeardThem)
{
    const Decoded ack = frameOf({0x11, 0x2B5}, 0, fanet::Ack{});
    const record::HeardBy two{{"alpha", "beta"}, {}};
    std::string json;
    appendRecordJson(json, record::Record{"#FNF 11,2B5,1,0,0,0,", 0, ack, &two});
    rapidjson::Document d = parse(json);
    ASSERT_TRUE(d.HasMember("heard_by") && d["heard_by"].IsArray()) << json;
    ASSERT_EQ(d["heard_by"].Size(), 2u);
    EXPECT_STREQ(d["heard_by"][0].GetString(), "alpha");
    EXPECT_STREQ(d["heard_by"][1].GetString(), "beta");
    EXPECT_FALSE(d.HasMember("clock_off")) << json;
    EXPECT_EQ(d["payload"], "") << "the frame's own fields stay";

    const record::HeardBy skewed{{"alpha", "gamma"}, {"gamma"}};
    json.clear();
    appendRecordJson(json, record::Record{"#FNF 11,2B5,1,0,0,0,", 0, ack, &skewed});
    d = parse(json);
    ASSERT_TRUE(d.HasMember("clock_off") && d["clock_off"].IsArray()) << json;
    ASSERT_EQ(d["clock_off"].Size(), 1u);
    EXPECT_STREQ(d["clock_off"][0].GetString(), "gamma");

    EXPECT_FALSE(parse(write("#FNF 11,2B5,1,0,0,0,", ack)).HasMember("heard_by")) << "a station's own record";
}

// Every byte value the radio may send, in a line, a name and a reply field:
// valid JSON, nothing a terminal acts on, and the line reads back exactly.
TEST(RecordJson, AnyBytesGiveValidJsonThatReadsBackAndIsSafeOnATerminal)
{
    std::string bytes = "#";
    for (int b = 0; b < 256; ++b)
        bytes += static_cast<char>(b);
    bytes += "\"\\end";
    const Decoded decoded = frameOf({1, 1}, 2, fanet::Name{bytes});
    const std::string json = write(bytes, decoded);
    const rapidjson::Document d = parse(json);

    for (std::size_t i = 0; i < json.size(); ++i) {
        const auto c = static_cast<unsigned char>(json[i]);
        ASSERT_GE(c, 0x20) << "raw control byte at " << i;
        ASSERT_NE(c, 0x7F) << "raw DEL at " << i;
        if (c == 0xC2 && i + 1 < json.size()) {
            ASSERT_GE(static_cast<unsigned char>(json[i + 1]), 0xA0) << "raw C1 control at " << i;
        }
    }
    for (const char* escaped : {"\\u0000", "\\u001B", "\\u007F", "\\u0081", "\\u008D", "\\u008F", "\\u0090",
                                "\\u009D", "\\\"", "\\\\"})
        EXPECT_NE(json.find(escaped), std::string::npos) << escaped;

    for (const char* field : {"line", "name"}) {
        const rapidjson::Value& v = d[field];
        const std::optional<std::string> back =
            fanet::utf8ToWindows1252({v.GetString(), v.GetStringLength()});
        ASSERT_TRUE(back) << field;
        EXPECT_EQ(*back, bytes) << field;
    }
    EXPECT_NE(json.find("\xE2\x82\xAC"), std::string::npos) << "0x80 is the euro sign, as UTF-8";
}

// Why `json`, written for radio text `text` in the line and a name, is not
// what it must be; empty when it is: JSON a strict reader takes (UTF-8
// checked), giving the text back as UTF-8, holding no byte a terminal acts
// on, and reading back through the journal reader to the line.
std::string whyNot(const std::string& json, const std::string& text)
{
    const std::string utf8 = fanet::windows1252ToUtf8(text);
    int found = 0;
    bool same = true;
    const bool valid =
        test::readStrings(json, [&](std::string_view key, std::string_view, std::string_view value) {
            if (key != "line" && key != "name") return;
            ++found;
            same = same && value == utf8;
        });
    if (!valid) return "not valid JSON";
    if (found != 2 || !same) return "the line and the name do not give the text back";
    for (std::size_t i = 0; i < json.size(); ++i) {
        const auto c = static_cast<unsigned char>(json[i]);
        if (c < 0x20 || c == 0x7F) return "raw control byte";
        if (c == 0xC2 && i + 1 < json.size() && static_cast<unsigned char>(json[i + 1]) < 0xA0)
            return "raw C1 control";
    }
    std::string error;
    const auto entry = readJournalLine(json, error);
    if (!entry || entry->line != text) return "the journal reader does not give the line back: " + error;
    return {};
}

// Whatever the radio sends, every byte at every place of a text: the record
// and the journal line hold it as they must (whyNot above).
TEST(RecordJson, EveryByteAtEveryPlaceOfATextGivesValidJson)
{
    Decoded decoded = frameOf({1, 1}, 2, fanet::Name{});
    std::string& name = std::get<fanet::Name>(std::get<Frame>(decoded).body).text;
    RecordJsonWriter writer;
    std::string json;
    int failures = 0;
    std::size_t texts = 0;
    test::forEachRadioText([&](const std::string& text) {
        ++texts;
        name = text;
        json.clear();
        writer.append(json, record::Record{text, record::TimeMs{1'800'000'000'000}, decoded});
        const std::string why = whyNot(json, text);
        if (!why.empty() && ++failures <= 10)
            ADD_FAILURE() << why << ": text " << test::hexOf(text) << "\n" << json;
    });
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(texts, test::kRadioTexts);
}

// The numbers themselves: tests/json/.
TEST(RecordJson, ANumberThatIsNotFiniteIsNull)
{
    // A record with a NaN in it is still valid JSON.
    fanet::Thermal broken;
    broken.climb_ms = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(parse(write("#FNF", frameOf({1, 1}, 9, broken)))["climb_ms"].IsNull());
}

TEST(RecordJson, TheWriterIsReusedAcrossRecordsOfAnySize)
{
    RecordJsonWriter writer;
    std::string big(255, '\x9D'); // each byte six characters of escape
    big[0] = '#';
    const Decoded name = frameOf({1, 1}, 2, fanet::Name{big});
    const Decoded ack = frameOf({1, 1}, 0, fanet::Ack{});
    std::string first, second, third;
    writer.append(first, {"#FNF 1,1,1,0,0,0,", {}, ack});
    writer.append(second, {big, {}, name});
    writer.append(third, {"#FNF 1,1,1,0,0,0,", {}, ack});
    EXPECT_EQ(first, third);
    EXPECT_GT(second.size(), 2 * 6 * 254u);
    parse(second);
}

} // namespace
} // namespace tarvo::journal
