#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/flights.h"

namespace tarvo::store {
namespace {

constexpr record::TimeMs start = 1'796'817'600'000; // 2026-12-09T12:00:00Z

// A day drawn in letters, one fix every 20 s: g ground tracking (walking),
// s a tracking fix standing still, c one crawling over the ground but
// climbing (thermalling into the wind), f flying; '|' is 30 min of silence,
// spaces are only for the eye. Altitude climbs 10 m a fix.
std::vector<Fix> day(std::string_view drawing)
{
    std::vector<Fix> fixes;
    record::TimeMs time = start;
    for (char c : drawing) {
        if (c == ' ') continue;
        if (c == '|') {
            time += 30 * 60'000;
            continue;
        }
        Fix fix;
        fix.time = time;
        fix.position = {47.0 + 0.001 * static_cast<double>(fixes.size()), 8.0};
        fix.alt_m = 500 + 10 * static_cast<int>(fixes.size());
        if (c == 'g') fix.ground = std::uint8_t{1};
        if (c == 'c') fix.climb_ms = 2.5;
        fix.speed_kmh = c == 'f' ? 35 : c == 'c' ? 3 : 1;
        fixes.push_back(fix);
        time += 20'000;
    }
    return fixes;
}

struct Expected {
    std::size_t first, last;
    bool takeoffSeen, landingSeen;
};

struct Case {
    const char* what;
    const char* drawing;
    std::vector<Expected> flights;
};

TEST(Flights, TrickyDays)
{
    const Case cases[] = {
        {"one flight, seen from the ground to the ground", "ggg ffff ggggg", {{3, 7, true, true}}},
        {"two flights", "gg fff gggg ff ffff ggggg", {{2, 5, true, true}, {9, 15, true, true}}},
        {"landing out of range, found walking later", "gg ffff | gg", {{2, 5, true, false}}},
        {"already flying at first contact", "fff ggggg", {{0, 3, false, true}}},
        {"still in the air when the day's fixes end", "gg fff", {{2, 4, true, false}}},
        {"a short stand-still in the air is no landing", "gg ff ss ff gggg", {{2, 8, true, true}}},
        {"climbing while crawling over the ground is flying", "gg ccc ssss", {{2, 5, true, true}}},
        {"landed, then switched off", "gg fff g", {{2, 5, true, true}}},
        {"lost, then heard in the air again",
         "gg fff | fff gggg",
         {{2, 4, true, false}, {5, 8, false, true}}},
        {"a hop on the ground is no flight", "gg f gggg", {}},
        {"never left the ground", "ggg sss ggg", {}},
        {"nothing heard", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Fix> fixes = day(c.drawing);
        const std::vector<Flight> flights = findFlights(fixes, std::nullopt);
        ASSERT_EQ(flights.size(), c.flights.size());
        for (std::size_t i = 0; i < flights.size(); ++i) {
            const Flight& got = flights[i];
            const Expected& want = c.flights[i];
            EXPECT_EQ(got.first, want.first) << "flight " << i;
            EXPECT_EQ(got.last, want.last) << "flight " << i;
            EXPECT_EQ(got.takeoffSeen, want.takeoffSeen) << "flight " << i;
            EXPECT_EQ(got.landingSeen, want.landingSeen) << "flight " << i;
            EXPECT_EQ(got.takeoff, fixes[want.first].time);
            EXPECT_EQ(got.landing, fixes[want.last].time);
            EXPECT_FALSE(got.farthest_km); // no station
        }
    }
}

TEST(Flights, HighestAltitudeAndFarthestDistanceFromTheStation)
{
    std::vector<Fix> fixes = day("g ffff gggg");
    fixes[2].alt_m = 2400;                      // the top of a climb
    fixes[3].position = {47.0, 8.0 + 0.131718}; // 10 km east of the station
    const record::Station station{47.0, 8.0, std::nullopt};
    const std::vector<Flight> flights = findFlights(fixes, station);
    ASSERT_EQ(flights.size(), 1u);
    EXPECT_EQ(flights[0].maxAlt_m, 2400);
    ASSERT_TRUE(flights[0].farthest_km);
    EXPECT_NEAR(*flights[0].farthest_km, 10.0, 0.05);
    EXPECT_EQ(flights[0].duration(), 4 * 20'000);
}

} // namespace
} // namespace tarvo::store
