// The snapshot names a frame's members as the journal does: a weather
// station's weather, a thermal and a position read the same in both.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>

#include "http/record_event.h"
#include "http/snapshot_json.h"
#include "traffic/traffic_state.h"

namespace tarvo::http {
namespace {

rapidjson::Document parsed(const std::string& json)
{
    rapidjson::Document document;
    document.Parse(json.c_str(), json.size());
    EXPECT_FALSE(document.HasParseError()) << json;
    return document;
}

// Every member of `part` that is not in `except` is in `record` with the same value.
void expectSameMembers(const rapidjson::Value& part, const rapidjson::Value& record,
                       std::initializer_list<std::string_view> except, std::size_t expected)
{
    ASSERT_TRUE(part.IsObject());
    std::size_t compared = 0;
    for (const auto& m : part.GetObject()) {
        const std::string_view name(m.name.GetString(), m.name.GetStringLength());
        if (std::find(except.begin(), except.end(), name) != except.end()) continue;
        ++compared;
        const auto it = record.FindMember(m.name);
        ASSERT_NE(it, record.MemberEnd()) << name << " is not the journal's name";
        EXPECT_TRUE(it->value == m.value) << name;
    }
    EXPECT_EQ(compared, expected);
}

TEST(SnapshotFields, WeatherThermalsAndPositionsAreNamedAsInTheJournal)
{
    traffic::TrafficState state;
    fanet::Frame service;
    service.src = {0x11, 0x22};
    service.broadcast = true;
    service.type = 4;
    fanet::Service weather;
    weather.gateway = true;
    weather.position = fanet::Position{46.5, 7.25};
    weather.temp_c = -2.5;
    weather.wind_heading_deg = 270;
    weather.wind_speed_kmh = 12.6;
    weather.wind_gust_kmh = 20.2;
    weather.humidity_pct = 81.2;
    weather.pressure_hpa = 1013.2;
    weather.battery_pct = 93.333333;
    service.body = weather;
    const record::Record weatherRecord{"#FNF 11,22,1,0,4,0,", 1'000, service};
    state.consume(weatherRecord);

    fanet::Frame thermalFrame;
    thermalFrame.src = {0x11, 0x23};
    thermalFrame.broadcast = true;
    thermalFrame.type = 9;
    thermalFrame.body = fanet::Thermal{{45.9, 6.125}, 85, 2100, 2.5, 18.5, 225};
    const record::Record thermalRecord{"#FNF 11,23,1,0,9,0,", 2'000, thermalFrame};
    state.consume(thermalRecord);

    const rapidjson::Document snapshot = parsed(snapshotJson(state, 2, nullptr));
    const rapidjson::Document weatherJson = parsed(recordJson(weatherRecord));
    const rapidjson::Document thermalJson = parsed(recordJson(thermalRecord));
    const rapidjson::Value* station = nullptr;
    for (const auto& e : snapshot["entries"].GetArray())
        if (std::string_view(e["address"].GetString()) == "11:0022") station = &e;
    ASSERT_NE(station, nullptr);
    expectSameMembers((*station)["weather"], weatherJson, {}, 8);
    EXPECT_TRUE((*station)["lat"] == weatherJson["lat"]);
    EXPECT_TRUE((*station)["lon"] == weatherJson["lon"]);
    ASSERT_EQ(snapshot["thermals"].Size(), 1u);
    expectSameMembers(snapshot["thermals"][0], thermalJson, {"from", "heard_ms"}, 7);
}

} // namespace
} // namespace tarvo::http
