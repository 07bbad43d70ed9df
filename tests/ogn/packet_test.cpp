#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ogn/packet.h"
#include "ogn/passcode.h"
#include "ogn/server_lines.h"

namespace tarvo::ogn {
namespace {

constexpr live::TimeMs day = 86400000;
// 2026-12-13 at hh:mm:ss.500 UTC: the fraction never shows.
live::TimeMs at(int h, int m, int s)
{
    return 20435 * day + ((h * 60 + m) * 60 + s) * 1000LL + 500;
}

fanet::Tracking tracking(double lat, double lon, fanet::AircraftType type, int alt, double speed,
                         double climb, double heading)
{
    fanet::Tracking t;
    t.position = {lat, lon};
    t.online = true;
    t.aircraft = type;
    t.alt_m = alt;
    t.speed_kmh = speed;
    t.climb_ms = climb;
    t.heading_deg = heading;
    return t;
}

bool printableAndShort(const std::string& packet)
{
    if (packet.size() > maxPacketBytes) return false;
    for (const char c : packet)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

TEST(OgnPasscode, KnownValuesAndWhatCounts)
{
    EXPECT_EQ(aprsPasscode("N0CALL"), 13023);
    EXPECT_EQ(aprsPasscode("n0call"), 13023);     // upper case first
    EXPECT_EQ(aprsPasscode("N0CALL-7"), 13023);   // the SSID does not count
    EXPECT_EQ(aprsPasscode(""), 0x73E2 & 0x7FFF); // the seed alone
    // Only the first ten characters count; an odd length hashes its last one alone.
    EXPECT_EQ(aprsPasscode("ABCDEFGHIJKL"), aprsPasscode("ABCDEFGHIJ"));
    EXPECT_NE(aprsPasscode("ABCDEFGHI"), aprsPasscode("ABCDEFGHIJ"));
}

TEST(OgnPasscode, CallsignsOgnTakes)
{
    for (const char* good : {"ABC", "Tarvo1", "LFNW", "ABCDEFGH9", "123"})
        EXPECT_TRUE(isValidCallsign(good)) << good;
    for (const char* bad : {"", "AB", "ABCDEFGHIJ", "TAR-VO", "TAR VO", "TÄRVO", "N0CALL-1", "A_B"})
        EXPECT_FALSE(isValidCallsign(bad)) << bad;
}

TEST(OgnPacket, LoginLine)
{
    EXPECT_EQ(loginLine("N0CALL", "0.1.0"), "user N0CALL pass 13023 vers tarvo 0.1.0");
}

TEST(OgnPacket, TrackingByHemisphereTypeAndClimb)
{
    struct Case {
        const char* legend;
        fanet::Address sender;
        fanet::Tracking tracking;
        live::TimeMs time;
        const char* expected;
    };
    using A = fanet::AircraftType;
    const std::vector<Case> cases = {
        {"north-east paraglider, address type 2 for manufacturer 11",
         {0x11, 0x03CE},
         tracking(50.965683333, 8.016666667, A::Paraglider, 318, 3.7, 0.1, 355),
         at(18, 37, 27),
         "FNT1103CE>OGNFNT,qAS,TARVO1:/183727h5057.94N/00801.00Eg355/002/A=001043 !W10! id1E1103CE +20fpm"},
        {"south-west glider sinking, heading 0 written 360",
         {0x08, 0x28B8},
         tracking(-38.699767, -9.3233, A::Glider, 1500, 100, -2.5, 0.2),
         at(0, 0, 5),
         "FNT0828B8>OGNFNT,qAS,TARVO1:/000005h3841.98S/00919.39W'360/054/A=004921 !W68! id070828B8 -492fpm"},
        {"powered aircraft below sea level beside the zero meridian",
         {0x11, 0x00FF},
         tracking(0.0005, -0.0001, A::Powered, -20, 0, 0, 90),
         at(12, 0, 0),
         "FNT1100FF>OGNFNT,qAS,TARVO1:/120000h0000.03N\\00000.00W^090/000/A=-00066 !W06! id221100FF +00fpm"},
        {"hang glider sinking slowly, minutes rounding up to a whole degree",
         {0x07, 0x0001},
         tracking(45.9999999, 179.9999999, A::Hangglider, 0, 10, -0.1, 180),
         at(23, 59, 59),
         "FNT070001>OGNFNT,qAS,TARVO1:/235959h4600.00N/18000.00Eg180/005/A=000000 !W00! id1B070001 -20fpm"},
        {"helicopter",
         {0x20, 0x0C9E},
         tracking(1, 2, A::Helicopter, 100, 1.9, 1, 1),
         at(1, 2, 3),
         "FNT200C9E>OGNFNT,qAS,TARVO1:/010203h0100.00N/00200.00EX001/001/A=000328 !W00! id0F200C9E +197fpm"},
        {"balloon",
         {0x20, 0x0C9E},
         tracking(1, 2, A::Balloon, 100, 0, 0, 10),
         at(1, 2, 3),
         "FNT200C9E>OGNFNT,qAS,TARVO1:/010203h0100.00N/00200.00EO010/000/A=000328 !W00! id2F200C9E +00fpm"},
        {"UAV",
         {0x20, 0x0C9E},
         tracking(1, 2, A::Uav, 100, 0, 0, 10),
         at(1, 2, 3),
         "FNT200C9E>OGNFNT,qAS,TARVO1:/010203h0100.00N/00200.00E'010/000/A=000328 !W00! id37200C9E +00fpm"},
        {"other",
         {0x20, 0x0C9E},
         tracking(1, 2, A::Other, 100, 0, 0, 10),
         at(1, 2, 3),
         "FNT200C9E>OGNFNT,qAS,TARVO1:/010203h0100.00N/00200.00Ez010/000/A=000328 !W00! id03200C9E +00fpm"},
    };
    for (const Case& c : cases) {
        const std::string packet = trackingPacket("TARVO1", c.sender, c.tracking, c.time);
        EXPECT_EQ(packet, c.expected) << c.legend;
        EXPECT_TRUE(printableAndShort(packet)) << c.legend;
    }
}

TEST(OgnPacket, PrecisionCarriesTheThirdDecimalOfEachCoordinate)
{
    // 12°34.567' N, 98°07.891' W: the third decimals are 7 and 1, not 7 and 7.
    const auto t =
        tracking(12 + 34.567 / 60, -(98 + 7.891 / 60), fanet::AircraftType::Paraglider, 0, 0, 0, 90);
    const std::string packet = trackingPacket("TARVO1", {0x01, 0x0002}, t, at(0, 0, 0));
    EXPECT_NE(packet.find("1234.56N/09807.89Wg"), std::string::npos) << packet;
    EXPECT_NE(packet.find(" !W71! "), std::string::npos) << packet;
}

TEST(OgnPacket, GroundTracking)
{
    fanet::GroundTracking g;
    g.position = {38.699767, -9.3233};
    g.state = 1;
    g.online = true;
    EXPECT_EQ(groundTrackingPacket("TARVO1", {0x11, 0x18C1}, g, at(19, 19, 19)),
              "FNT1118C1>OGNFNT,qAS,TARVO1:/191919h3841.98N\\00919.39Wn !W68! id3E1118C1 FNT71");
    g.state = 14; // distress, in hex
    g.position = {-0.5, 0.5};
    EXPECT_EQ(groundTrackingPacket("TARVO1", {0x08, 0x0001}, g, at(0, 0, 1)),
              "FNT080001>OGNFNT,qAS,TARVO1:/000001h0030.00S\\00030.00En !W00! id3F080001 FNT7E");
}

TEST(OgnPacket, NamesArePrintableAsciiWithQuotesReplaced)
{
    const fanet::Address sender{0x11, 0x18C1};
    auto name = [&](std::string text) {
        return namePacket("TARVO1", sender, fanet::Name{std::move(text)}, at(19, 19, 24));
    };
    EXPECT_EQ(name("Col de la Forclaz"), "FNT1118C1>OGNFNT,qAS,TARVO1:>191924h Name=\"Col de la Forclaz\"");
    // Windows-1252: é, ü, ß, Œ; a control character; spaces at the ends.
    EXPECT_EQ(name(" Jos\xE9 \"Pepe\" M\xFCller\x01 Stra\xDF"
                   "e \x8C"
                   "uvre  "),
              "FNT1118C1>OGNFNT,qAS,TARVO1:>191924h Name=\"Jose 'Pepe' Muller Strasse OEuvre\"");
    EXPECT_EQ(name("\x01\x7F\x81 \xD7"), std::nullopt); // nothing printable left
    EXPECT_EQ(name(""), std::nullopt);
    const auto longest = name(std::string(255, '\xE9'));
    ASSERT_TRUE(longest);
    EXPECT_TRUE(printableAndShort(*longest));
    EXPECT_EQ(longest->back(), '"');
}

TEST(OgnPacket, Weather)
{
    const fanet::Address sender{0x08, 0x28B8};
    fanet::Service full;
    full.position = fanet::Position{47.173833333, 8.449333333};
    full.wind_heading_deg = 152;
    full.wind_speed_kmh = 1.609;
    full.wind_gust_kmh = 3.2187;
    full.temp_c = 13.889;
    full.humidity_pct = 48;
    full.pressure_hpa = 1022.7;
    EXPECT_EQ(weatherPacket("TARVO1", sender, full, at(21, 4, 14)),
              "FNT0828B8>OGNFNT,qAS,TARVO1:/210414h4710.43N/00826.96E_152/001g002t057h48b10227");

    fanet::Service windOnly; // 100 % humidity is h00; no temperature, no gust
    windOnly.position = fanet::Position{-33.5, -70.75};
    windOnly.wind_heading_deg = 270;
    windOnly.wind_speed_kmh = 20;
    windOnly.humidity_pct = 100;
    EXPECT_EQ(weatherPacket("TARVO1", sender, windOnly, at(6, 0, 0)),
              "FNT0828B8>OGNFNT,qAS,TARVO1:/060000h3330.00S/07045.00W_270/012h00");

    fanet::Service frost; // temperature only, below 0 °F
    frost.position = fanet::Position{46, 7};
    frost.temp_c = -20.5;
    EXPECT_EQ(weatherPacket("TARVO1", sender, frost, at(6, 0, 0)),
              "FNT0828B8>OGNFNT,qAS,TARVO1:/060000h4600.00N/00700.00E_.../...t-05");

    fanet::Service damp; // neither wind nor temperature: no weather packet
    damp.position = fanet::Position{46, 7};
    damp.humidity_pct = 80;
    damp.pressure_hpa = 1000;
    EXPECT_EQ(weatherPacket("TARVO1", sender, damp, 0), std::nullopt);
    fanet::Service nowhere = full; // nowhere to put it
    nowhere.position.reset();
    EXPECT_EQ(weatherPacket("TARVO1", sender, nowhere, 0), std::nullopt);
}

TEST(OgnPacket, StationPositionAndStatus)
{
    live::Station station{46.5, -0.25, 1200.0};
    EXPECT_EQ(stationPositionPacket("TARVO1", station, at(12, 0, 0)),
              "TARVO1>OGNFNT,TCPIP*:/120000h4630.00NI00015.00W&/A=003937");
    station.alt_m.reset();
    EXPECT_EQ(stationPositionPacket("TARVO1", station, at(12, 0, 0)),
              "TARVO1>OGNFNT,TCPIP*:/120000h4630.00NI00015.00W&");
    EXPECT_EQ(stationStatusPacket("TARVO1", "tarvo 0.1.0 frames:3", at(12, 0, 0)),
              "TARVO1>OGNFNT,TCPIP*:>120000h tarvo 0.1.0 frames:3");
}

TEST(OgnServerLines, LinesAndLoginAnswer)
{
    ServerLines lines;
    std::vector<std::string> got;
    const auto keep = [&](std::string_view line) { got.emplace_back(line); };
    lines.add("# aprsc 2.1.14\r\n# logresp N0CALL ver", keep);
    lines.add("ified, server GLIDERN1\r\n" + std::string(600, 'x') + "\n", keep);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], "# aprsc 2.1.14");
    EXPECT_EQ(got[2].size(), 512u); // an overlong line is cut, not grown without end

    const auto verified = parseLogresp(got[1]);
    ASSERT_TRUE(verified);
    EXPECT_TRUE(verified->verified);
    EXPECT_EQ(verified->server, "GLIDERN1");
    const auto unverified = parseLogresp("# logresp N0CALL unverified, server GLIDERN2");
    ASSERT_TRUE(unverified);
    EXPECT_FALSE(unverified->verified);
    EXPECT_FALSE(parseLogresp("# aprsc 2.1.14"));
}

} // namespace
} // namespace tarvo::ogn
