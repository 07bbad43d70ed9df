#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ogn/packet.h"
#include "ogn/passcode.h"
#include "ogn/server_lines.h"

namespace tarvo::ogn {
namespace {

constexpr record::TimeMs day = 86400000;
// 2026-12-13 at hh:mm:ss.500 UTC: the fraction never shows.
record::TimeMs at(int h, int m, int s)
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
        record::TimeMs time;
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

// How OGN's own packet parser reads what follows the weather symbol '_':
// weather only when it opens with a numeric "ddd/sss", is at least 15
// characters long and goes on in letter-number pairs from g t r p P h b,
// none twice. The letters it read, or nullopt when it would not take it.
std::optional<std::string> ognWeatherLetters(const std::string& packet)
{
    const std::size_t info = packet.find(':');
    if (info == std::string::npos || packet.size() < info + 28 || packet[info + 27] != '_')
        return std::nullopt;
    const std::string weather = packet.substr(info + 28);
    const auto digits = [&](std::size_t from, std::size_t n) {
        if (from + n > weather.size()) return false;
        for (std::size_t i = from; i < from + n; ++i)
            if (weather[i] < '0' || weather[i] > '9') return false;
        return true;
    };
    if (weather.size() < 15 || !digits(0, 3) || weather[3] != '/' || !digits(4, 3)) return std::nullopt;
    std::string letters;
    for (std::size_t i = 7; i < weather.size();) {
        const char letter = weather[i++];
        const std::size_t width = std::string_view("gtrpPhb").find(letter) == std::string_view::npos ? 0
                                  : letter == 'h'                                                    ? 2
                                  : letter == 'b'                                                    ? 5
                                                                                                     : 3;
        if (width == 0 || letters.find(letter) != std::string::npos) return std::nullopt;
        const bool negative = letter == 't' && i < weather.size() && weather[i] == '-';
        if (!digits(i + negative, width - negative)) return std::nullopt;
        letters.push_back(letter);
        i += width;
    }
    return letters;
}

TEST(OgnPacket, WeatherAsOgnReadsIt)
{
    struct Case {
        const char* legend;
        std::optional<double> heading, speed, gust, temp, humidity, pressure;
        const char* expected; // the part after '_', or nullptr: not sent
    };
    const std::optional<double> none;
    const std::vector<Case> cases = {
        {"every value", 152, 1.609, 3.2187, 13.889, 48, 1022.7, "152/001g002t057h48b10227"},
        {"wind and temperature: 15 characters", 270, 20, 25.75, 13.889, none, none, "270/012g016t057"},
        {"below 0 degrees F", 270, 20, 25.75, -20.5, none, none, "270/012g016t-05"},
        {"wind and pressure", 90, 0, 0, none, none, 1013.25, "090/000g000b10133"},
        {"100 % humidity is h00, with pressure", 359.9, 5, 8, none, 100, 950, "360/003g005h00b09500"},
        {"wind from the north is 360, never the 000 of no wind", 0, 10, 15, 20, none, none,
         "360/006g009t068"},
        {"no gust in the frame: none written", 180, 10, none, 20, none, 1000, "180/006t068b10000"},
        {"wind and humidity: 14 characters, OGN ignores it", 270, 20, 25.75, none, 100, none, nullptr},
        {"wind alone: 11 characters", 270, 20, 25.75, none, none, none, nullptr},
        {"no wind: OGN reads no weather without it", none, none, none, -20.5, 80, 1000, nullptr},
        {"a direction without a speed", 270, none, none, 20, 80, 1000, nullptr},
    };
    const fanet::Address sender{0x08, 0x28B8};
    const std::string head = "FNT0828B8>OGNFNT,qAS,TARVO1:/210414h4710.43N/00826.96E_";
    for (const Case& c : cases) {
        fanet::Service service;
        service.position = fanet::Position{47.173833333, 8.449333333};
        service.wind_heading_deg = c.heading;
        service.wind_speed_kmh = c.speed;
        service.wind_gust_kmh = c.gust;
        service.temp_c = c.temp;
        service.humidity_pct = c.humidity;
        service.pressure_hpa = c.pressure;
        EXPECT_TRUE(carriesWeather(service)) << c.legend;
        const auto packet = weatherPacket("TARVO1", sender, service, at(21, 4, 14));
        if (c.expected == nullptr) {
            EXPECT_EQ(packet, std::nullopt) << c.legend;
            continue;
        }
        ASSERT_TRUE(packet) << c.legend;
        EXPECT_EQ(*packet, head + c.expected) << c.legend;
        EXPECT_TRUE(printableAndShort(*packet)) << c.legend;
        // OGN reads it as weather, with exactly the values the frame carried.
        std::string carried;
        if (c.gust) carried += 'g';
        if (c.temp) carried += 't';
        if (c.humidity) carried += 'h';
        if (c.pressure) carried += 'b';
        EXPECT_EQ(ognWeatherLetters(*packet), carried) << c.legend << ": " << *packet;
    }

    fanet::Service nowhere; // every value, but nowhere to put it
    nowhere.wind_heading_deg = 152;
    nowhere.wind_speed_kmh = 10;
    nowhere.temp_c = 10;
    EXPECT_EQ(weatherPacket("TARVO1", sender, nowhere, 0), std::nullopt);
    fanet::Service gateway; // a service frame without weather
    gateway.position = fanet::Position{46, 7};
    gateway.gateway = true;
    gateway.battery_pct = 80;
    EXPECT_FALSE(carriesWeather(gateway));
    EXPECT_EQ(weatherPacket("TARVO1", sender, gateway, 0), std::nullopt);
}

TEST(OgnPacket, TheWeatherReaderOfTheseTestsRefusesWhatOgnRefuses)
{
    const std::string head = "FNT0828B8>OGNFNT,qAS,TARVO1:/210414h4710.43N/00826.96E_";
    for (const char* refused : {".../...g002t057h48", "270/012g016", "270/012g016h00", "270/012g...t057h48",
                                "270/012g016t057t058", "270/012g016x057h48", "27/0012g016t057h48"})
        EXPECT_EQ(ognWeatherLetters(head + refused), std::nullopt) << refused;
    EXPECT_EQ(ognWeatherLetters(head + "270/012g016t-05"), "gt");
}

TEST(OgnPacket, StationPositionAndStatus)
{
    record::Station station{46.5, -0.25, 1200.0};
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
