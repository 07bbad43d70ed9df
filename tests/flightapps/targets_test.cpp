#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>

#include "flightapps/burst.h"
#include "flightapps/targets.h"
#include "tests/flightapps/decoders.h"
#include "tests/traffic/records.h"
#include "traffic/traffic_state.h"

namespace tarvo::flightapps {
namespace {

using traffic::testing::addr;
using traffic::testing::feed;
using traffic::testing::name;
using traffic::testing::t0;
using traffic::testing::tracking;

const OwnPosition station{45.8, 6.2, 1000.0, 0.0, std::nullopt, std::nullopt, false};

// North and east in metres by the traffic state's great-circle distances
// (along the meridian, then along the middle parallel), not by the feed's
// flat-earth figures.
std::pair<double, double> northEast(const fanet::Position& from, const fanet::Position& to)
{
    const double north = traffic::distanceKm(from, {to.lat_deg, from.lon_deg}) * 1000;
    const double mid = (from.lat_deg + to.lat_deg) / 2;
    const double east = traffic::distanceKm({mid, from.lon_deg}, {mid, to.lon_deg}) * 1000;
    return {to.lat_deg < from.lat_deg ? -north : north, to.lon_deg < from.lon_deg ? -east : east};
}

TEST(Targets, CarriedForwardEverySecondThenDropped)
{
    traffic::TrafficState state;
    const auto glider = addr(0x11, 0x2B5);
    feed(state, glider, tracking(45.81, 6.21, 1500), t0); // 35 km/h east, climbing 1.5 m/s
    const fanet::Position heard{45.81, 6.21};
    const fanet::Position here{station.lat_deg, station.lon_deg};
    for (record::TimeMs s = 0; s <= 15; ++s) {
        const auto targets = targetsAt(state, station, t0 + s * 1000);
        ASSERT_EQ(targets.size(), 1u) << s << " s after the frame";
        const Target& t = targets[0];
        EXPECT_EQ(t.extrapolated, s > 0);
        EXPECT_EQ(t.id, 0x1102B5u);
        // 35 km/h is 9.72 m/s, east.
        const auto [north, east] = northEast(heard, t.position);
        EXPECT_NEAR(north, 0, 0.5);
        EXPECT_NEAR(east, 35 / 3.6 * static_cast<double>(s), 0.5) << s;
        EXPECT_NEAR(t.alt_m, 1500 + 1.5 * static_cast<double>(s), 1e-9);
        ASSERT_TRUE(t.up_m);
        EXPECT_NEAR(*t.up_m, 500 + 1.5 * static_cast<double>(s), 1e-9);
        const auto [fromHereN, fromHereE] = northEast(here, t.position);
        EXPECT_NEAR(t.north_m, fromHereN, 1.0);
        EXPECT_NEAR(t.east_m, fromHereE, 1.0);
    }
    EXPECT_TRUE(targetsAt(state, station, t0 + 15'001).empty());
    // A new frame brings it back, from where it said it was.
    feed(state, glider, tracking(45.82, 6.21, 1600), t0 + 20'000);
    const auto back = targetsAt(state, station, t0 + 20'000);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_FALSE(back[0].extrapolated);
    EXPECT_DOUBLE_EQ(back[0].position.lat_deg, 45.82);
}

TEST(Targets, OnlyWhatTheSentenceCanCarry)
{
    struct Case {
        double lat, lon;
        bool shown;
    };
    // 0.29 degrees of latitude is 32.2 km, 0.3 is 33.4 km; 40 km to the
    // east at 45.8 N is 0.515 degrees of longitude.
    for (const Case c :
         {Case{45.8 + 0.29, 6.2, true}, Case{45.8 - 0.3, 6.2, false}, Case{45.8, 6.2 + 0.515, false},
          Case{45.8 + 0.2, 6.2 - 0.4, true}, Case{45.8, 6.2 - 0.45, false}}) {
        traffic::TrafficState state;
        feed(state, addr(1, 1), tracking(c.lat, c.lon), t0);
        EXPECT_EQ(targetsAt(state, station, t0).size(), c.shown ? 1u : 0u) << c.lat << "," << c.lon;
    }
}

TEST(Targets, AircraftOnlyNearestFirstAndNothingFromBeforeTheStart)
{
    traffic::TrafficState state;
    feed(state, addr(1, 1), tracking(45.85, 6.2), t0);
    feed(state, addr(1, 2), tracking(45.81, 6.2), t0);
    feed(state, addr(1, 3), traffic::testing::ground(45.8, 6.2, 1), t0);
    feed(state, addr(1, 4), name("only a name"), t0);
    feed(state, addr(1, 5), tracking(45.802, 6.2), t0 - 1000); // heard while catching up
    TargetOptions options;
    options.notBefore = t0;
    const auto targets = targetsAt(state, station, t0 + 500, options);
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0].address, addr(1, 2));
    EXPECT_EQ(targets[1].address, addr(1, 1));
    EXPECT_EQ(targetsAt(state, station, t0 + 500).size(), 3u);
}

TEST(Targets, RelativeHeightUnknownWithoutTheOwnAltitude)
{
    traffic::TrafficState state;
    feed(state, addr(1, 1), tracking(45.81, 6.2), t0);
    OwnPosition flat = station;
    flat.alt_m.reset();
    const auto targets = targetsAt(state, flat, t0);
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_FALSE(targets[0].up_m);
    const auto lines = testing::splitLines(nmeaBurst(flat, targets, t0));
    std::string error;
    const auto pflaa = testing::readSentence(lines.back(), error);
    ASSERT_TRUE(pflaa) << error;
    EXPECT_EQ(pflaa->fields[4], "");
}

// The state after a few frames: three aircraft of different kinds and names.
traffic::TrafficState someTraffic()
{
    traffic::TrafficState state;
    feed(state, addr(0x11, 0x2B5), tracking(45.83, 6.18, 1800, fanet::AircraftType::Paraglider), t0);
    feed(state, addr(0x11, 0x2B5), name("J\xFCrgen \x1b[2J"), t0);
    feed(state, addr(0x07, 0x7E7D), tracking(45.77, 6.25, 2400, fanet::AircraftType::Glider), t0 - 2000);
    feed(state, addr(0xFB, 0x0001), tracking(45.8, 6.3, 900, fanet::AircraftType::Uav), t0 - 4000);
    return state;
}

TEST(Bursts, NmeaSecondReadBackAgainstTheRecords)
{
    const traffic::TrafficState state = someTraffic();
    const auto targets = targetsAt(state, station, t0);
    ASSERT_EQ(targets.size(), 3u);
    const auto lines = testing::splitLines(nmeaBurst(station, targets, t0));
    ASSERT_EQ(lines.size(), 6u);
    std::vector<testing::Sentence> sentences;
    for (const auto& line : lines) {
        std::string error;
        auto s = testing::readSentence(line, error);
        ASSERT_TRUE(s) << error << ": " << line;
        sentences.push_back(*s);
    }
    EXPECT_EQ(sentences[0].fields[0], "GPRMC");
    EXPECT_EQ(sentences[1].fields[0], "GPGGA");
    EXPECT_EQ(sentences[2].fields[0], "PFLAU");
    EXPECT_EQ(sentences[2].fields[1], "3");
    const fanet::Position here{station.lat_deg, station.lon_deg};
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const auto& f = sentences[3 + i].fields;
        ASSERT_EQ(f[0], "PFLAA");
        const auto& entry = state.entries().at(targets[i].address);
        std::string id = fanet::formatAddress(entry.address); // "MM:DDDD"
        id.erase(2, 1);
        EXPECT_EQ(f[6], id);
        EXPECT_EQ(f[5], "2");
        const auto [north, east] = northEast(here, targets[i].position);
        EXPECT_NEAR(std::stod(f[2]), north, 1.0);
        EXPECT_NEAR(std::stod(f[3]), east, 1.0);
        EXPECT_NEAR(std::stod(f[4]), targets[i].alt_m - 1000, 0.5);
        EXPECT_EQ(f[7], "90");
        EXPECT_EQ(f[9], std::to_string(std::lround(*entry.speed_kmh / 3.6)));
        EXPECT_EQ(f[10], "1.5");
    }
}

TEST(Bursts, Gdl90SecondReadBackAgainstTheRecords)
{
    const traffic::TrafficState state = someTraffic();
    const auto targets = targetsAt(state, station, t0 + 1000);
    const auto datagrams = gdl90Burst(station, targets, t0 + 1000, {}, 120); // small: several datagrams
    ASSERT_GT(datagrams.size(), 1u);
    std::vector<std::vector<std::uint8_t>> messages;
    for (const auto& d : datagrams) {
        std::string error;
        const auto read = testing::readFrames(d, error);
        ASSERT_TRUE(read) << error;
        EXPECT_LE(d.size(), 120u);
        messages.insert(messages.end(), read->begin(), read->end());
    }
    ASSERT_EQ(messages.size(), 4u + targets.size());
    EXPECT_EQ(messages[0][0], 0x00);
    EXPECT_EQ(messages[0][3] | messages[0][4] << 8, 28801); // 08:00:01
    EXPECT_EQ(messages[1][0], 0x65);
    const auto ownship = testing::readReport(messages[2]);
    ASSERT_TRUE(ownship);
    EXPECT_NEAR(ownship->lat_deg, 45.8, 1e-4);
    EXPECT_EQ(ownship->alt_ft, 3275); // 1000 m, in 25 ft steps
    EXPECT_FALSE(ownship->airborne);
    EXPECT_EQ(messages[3][0], 11);

    std::map<std::uint32_t, testing::ReportFields> reports;
    for (std::size_t i = 4; i < messages.size(); ++i) {
        const auto r = testing::readReport(messages[i]);
        ASSERT_TRUE(r);
        ASSERT_EQ(messages[i][0], 20);
        reports[r->address] = *r;
    }
    const auto& paraglider = reports.at(0x1102B5);
    EXPECT_EQ(paraglider.callSign, "JURGEN2J"); // the escape sequence loses its controls
    EXPECT_EQ(paraglider.emitter, 12);
    EXPECT_EQ(paraglider.addressType, 1);
    EXPECT_TRUE(paraglider.airborne);
    EXPECT_TRUE(paraglider.extrapolated);
    EXPECT_NEAR(paraglider.lat_deg, 45.83, 1e-4);
    EXPECT_NEAR(paraglider.lon_deg, 6.18 + 35 / 3.6 / (111195.0 * std::cos(45.83 * std::numbers::pi / 180)),
                2e-5);
    EXPECT_EQ(paraglider.alt_ft, 5900);      // 1801.5 m is 5910 ft, to the nearest 25
    EXPECT_EQ(paraglider.speed_kt, 19);      // 35 km/h
    EXPECT_EQ(paraglider.vertical_fpm, 320); // 1.5 m/s is 295 fpm, to the nearest 64
    EXPECT_DOUBLE_EQ(paraglider.track_deg, 90.0);
    EXPECT_EQ(reports.at(0x077E7D).callSign, "FN077E7D"); // no name: the address, its 7E 7D stuffed
    EXPECT_EQ(reports.at(0x077E7D).emitter, 9);
    EXPECT_EQ(reports.at(0xFB0001).emitter, 14);
}

TEST(Bursts, WithoutAnOwnPositionNoTraffic)
{
    const traffic::TrafficState state = someTraffic();
    const auto targets = targetsAt(state, station, t0);
    const auto lines = testing::splitLines(nmeaBurst(std::nullopt, targets, t0));
    ASSERT_EQ(lines.size(), 1u);
    std::string error;
    const auto s = testing::readSentence(lines[0], error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->fields[0], "PFLAU");
    EXPECT_EQ(s->fields[3], "0");
    const auto datagrams = gdl90Burst(std::nullopt, targets, t0);
    ASSERT_EQ(datagrams.size(), 1u);
    const auto messages = testing::readFrames(datagrams[0], error);
    ASSERT_TRUE(messages) << error;
    ASSERT_EQ(messages->size(), 2u);
    EXPECT_EQ((*messages)[0][1] & 0x80, 0); // no position
}

} // namespace
} // namespace tarvo::flightapps
