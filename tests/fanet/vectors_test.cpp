// The test vectors of the FANET protocol facts, each with what it says.
#include <gtest/gtest.h>

#include "fanet/text.h"
#include "tests/fanet/fanet_test_support.h"

namespace tarvo::fanet {
namespace {

using test::bodyOf;
using test::errorOf;
using test::frameOf;

constexpr double kDeg = 0.000001; // the vectors give positions to 6 decimals

TEST(FanetVectors, TrackingWithoutOptionalBytes)
{
    const Frame frame = frameOf("#FNF 20,C9E,1,0,1,B,601A43330F06B91100008C");
    EXPECT_EQ(formatAddress(frame.src), "20:0C9E");
    EXPECT_TRUE(frame.broadcast);
    EXPECT_EQ(frame.type, 1);
    ASSERT_TRUE(std::holds_alternative<Tracking>(frame.body));
    const auto& t = std::get<Tracking>(frame.body);
    EXPECT_NEAR(t.position.lat_deg, 47.182199, kDeg);
    EXPECT_NEAR(t.position.lon_deg, 8.521061, kDeg);
    EXPECT_EQ(t.aircraft, AircraftType::Paraglider);
    EXPECT_FALSE(t.online);
    EXPECT_EQ(t.alt_m, 441);
    EXPECT_EQ(t.speed_kmh, 0.0);
    EXPECT_EQ(t.climb_ms, 0.0);
    EXPECT_EQ(t.heading_deg, 196.875);
    EXPECT_FALSE(t.turn_rate_dps);
    EXPECT_FALSE(t.qne_offset_m);
}

TEST(FanetVectors, TrackingWithTurnRateAndQneOffset)
{
    const auto t = bodyOf<Tracking>("#FNF 11,2B5,1,0,1,D,A12741017304E2ACB069C05099");
    EXPECT_NEAR(t.position.lat_deg, 45.812340, kDeg);
    EXPECT_NEAR(t.position.lon_deg, 6.256786, kDeg);
    EXPECT_EQ(t.aircraft, AircraftType::Hangglider);
    EXPECT_TRUE(t.online);
    EXPECT_EQ(t.alt_m, 5000);
    EXPECT_EQ(t.speed_kmh, 120.0);
    EXPECT_EQ(t.climb_ms, -2.3);
    EXPECT_EQ(t.heading_deg, 270.0);
    EXPECT_EQ(t.turn_rate_dps, -12.0);
    EXPECT_EQ(t.qne_offset_m, 100);
}

TEST(FanetVectors, GroundTracking)
{
    const auto walking = bodyOf<GroundTracking>("#FNF 11,1FE3,1,0,7,7,8B1A432B0F0611");
    EXPECT_NEAR(walking.position.lat_deg, 47.182660, kDeg);
    EXPECT_NEAR(walking.position.lon_deg, 8.520889, kDeg);
    EXPECT_EQ(walking.state, static_cast<std::uint8_t>(GroundState::Walking));
    EXPECT_TRUE(walking.online);

    const Frame frame = frameOf("#FNF FC,1A2B,1,0,7,7,8B4741138D04E1");
    EXPECT_EQ(formatAddress(frame.src), "FC:1A2B");
    const auto& distress = std::get<GroundTracking>(frame.body);
    EXPECT_NEAR(distress.position.lat_deg, 45.899996, kDeg);
    EXPECT_NEAR(distress.position.lon_deg, 6.399996, kDeg);
    EXPECT_EQ(distress.state, static_cast<std::uint8_t>(GroundState::Distress));
    EXPECT_TRUE(isHelpCall(distress.state));
    EXPECT_EQ(groundStateName(distress.state), "distress");
    EXPECT_TRUE(distress.online);
}

TEST(FanetVectors, NameIsWindows1252)
{
    const auto name = bodyOf<Name>("#FNF 8,4C,1,0,2,A,5AFC726963682053FC64");
    EXPECT_EQ(name.text, "Z\xFCrich S\xFC"
                         "d");
    EXPECT_EQ(windows1252ToUtf8(name.text), "Zürich Süd");
}

TEST(FanetVectors, UnicastMessage)
{
    const Frame frame = frameOf("#FNF 11,1FE3,0,0,3,4,00596573");
    EXPECT_FALSE(frame.broadcast);
    const auto& message = std::get<Message>(frame.body);
    EXPECT_EQ(message.subtype, 0);
    EXPECT_EQ(message.text, "Yes");
}

TEST(FanetVectors, WeatherStation)
{
    const auto s = bodyOf<Service>("#FNF 1,110,1,0,4,F,7AD73A41D66C04F9A03EA8CDC8160F");
    ASSERT_TRUE(s.position);
    EXPECT_NEAR(s.position->lat_deg, 45.865105, kDeg);
    EXPECT_NEAR(s.position->lon_deg, 6.222904, kDeg);
    EXPECT_EQ(s.temp_c, -3.5);
    EXPECT_EQ(s.wind_heading_deg, 225.0);
    EXPECT_EQ(s.wind_speed_kmh, 12.4);
    EXPECT_EQ(s.wind_gust_kmh, 40.0);
    EXPECT_EQ(s.humidity_pct, 82.0);
    EXPECT_EQ(s.pressure_hpa, 1013.2);
    EXPECT_EQ(s.battery_pct, 100.0);
    EXPECT_FALSE(s.gateway);
    EXPECT_FALSE(s.remote_config);
}

TEST(FanetVectors, GatewayWithoutPosition)
{
    const auto s = bodyOf<Service>("#FNF FB,100,1,0,4,1,84");
    EXPECT_TRUE(s.gateway);
    EXPECT_TRUE(s.remote_config);
    EXPECT_FALSE(s.position);
    EXPECT_FALSE(s.temp_c);
    EXPECT_FALSE(s.battery_pct);
}

TEST(FanetVectors, Thermal)
{
    const auto t = bodyOf<Thermal>("#FNF 11,2B5,1,0,9,B,0F2E416975040857191440");
    EXPECT_NEAR(t.position.lat_deg, 45.830000, kDeg);
    EXPECT_NEAR(t.position.lon_deg, 6.270004, kDeg);
    EXPECT_EQ(t.confidence_pct, 71); // 5 of 7
    EXPECT_EQ(t.alt_m, 1800);
    EXPECT_EQ(t.climb_ms, 2.5);
    EXPECT_EQ(t.wind_speed_kmh, 10.0);
    EXPECT_EQ(t.wind_heading_deg, 90.0);
}

TEST(FanetVectors, HardwareInfo)
{
    const auto device = bodyOf<HwInfo>("#FNF A,493,1,0,A,6,5012670A0A00");
    EXPECT_EQ(device.device, 0x12);
    ASSERT_TRUE(device.build);
    EXPECT_EQ(device.build->year, 2024);
    EXPECT_EQ(device.build->month, 3);
    EXPECT_EQ(device.build->day, 7);
    EXPECT_FALSE(device.build->experimental);
    EXPECT_EQ(device.uptime_min, 10);
    EXPECT_FALSE(device.rssi_dbm);

    const auto signal = bodyOf<HwInfo>("#FNF 8,1234,1,0,A,5,08E211E31F");
    EXPECT_EQ(signal.rssi_dbm, -80);
    ASSERT_TRUE(signal.rssi_of);
    EXPECT_EQ(formatAddress(*signal.rssi_of), "11:1FE3");
    EXPECT_FALSE(signal.build);
}

TEST(FanetVectors, AckWithEmptyPayload)
{
    const Frame frame = frameOf("#FNF 11,2B5,1,0,0,0,");
    EXPECT_TRUE(std::holds_alternative<Ack>(frame.body));
    EXPECT_EQ(frame.payload.size, 0);
    EXPECT_EQ(frameName(frame.body), "ack");
}

TEST(FanetVectors, ShortTrackingIsAnErrorWithItsBytes)
{
    const Error e = errorOf("#FNF 1,1,1,0,1,3,010203");
    EXPECT_EQ(e.kind, ErrorKind::Short);
    EXPECT_EQ(e.detail, "type 1 (tracking) needs 11 payload bytes, got 3");
    EXPECT_EQ(e.src, (Address{1, 1}));
    EXPECT_EQ(e.type, 1);
    ASSERT_TRUE(e.payload);
    EXPECT_EQ(e.payload->size, 3);
    EXPECT_EQ((*e.payload)[2], 0x03);
}

TEST(FanetVectors, BrokenLinesAreMalformed)
{
    EXPECT_EQ(errorOf("#FNF 1,1,1,0,2,5,41424344").kind, ErrorKind::Length);
    EXPECT_EQ(errorOf("#FNF 1,1,1,0,2,2,4G42").kind, ErrorKind::Malformed);
}

TEST(FanetVectors, UnknownTypeKeepsItsPayload)
{
    const Frame frame = frameOf("#FNF 1,1,1,0,C,2,ABCD");
    EXPECT_EQ(frame.type, 12);
    EXPECT_TRUE(std::holds_alternative<Unknown>(frame.body));
    EXPECT_EQ(frame.payload.size, 2);
    EXPECT_EQ(frame.payload[0], 0xAB);
    EXPECT_EQ(frame.payload[1], 0xCD);
}

TEST(FanetVectors, ReceiverReplies)
{
    const auto ok = std::get<ReceiverReply>(decodeLine("#FNR OK"));
    EXPECT_EQ(ok.code, "FNR");
    EXPECT_EQ(ok.fields, std::vector<std::string>{"OK"});
    const auto version = std::get<ReceiverReply>(decodeLine("#DGV build-201709261354"));
    EXPECT_EQ(version.code, "DGV");
    EXPECT_EQ(version.fields, std::vector<std::string>{"build-201709261354"});
    const auto address = std::get<ReceiverReply>(decodeLine("#FNA 11,1FE3"));
    EXPECT_EQ(address.fields, (std::vector<std::string>{"11", "1FE3"}));
}

} // namespace
} // namespace tarvo::fanet
