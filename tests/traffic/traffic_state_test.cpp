#include <gtest/gtest.h>

#include "tests/traffic/records.h"
#include "traffic/traffic_state.h"

namespace tarvo::traffic {
namespace {

using namespace testing;

const record::Station annecy{45.8, 6.2, std::nullopt};

Options withStation()
{
    Options options;
    options.station = annecy;
    return options;
}

const Entry& entry(const TrafficState& state, fanet::Address address)
{
    const auto found = state.entries().find(address);
    EXPECT_NE(found, state.entries().end()) << fanet::formatAddress(address);
    static const Entry none;
    return found == state.entries().end() ? none : found->second;
}

TEST(TrafficState, NameArrivesBeforeOrAfterThePositions)
{
    TrafficState state;
    const auto early = addr(0x11, 0x2B5);
    const auto late = addr(0x20, 0xC9E);
    feed(state, early, name("Early"), t0);
    feed(state, early, tracking(45.9, 6.3), t0 + 1000);
    feed(state, late, tracking(45.7, 6.1, 2200, fanet::AircraftType::Hangglider), t0 + 2000);
    feed(state, late, tracking(45.71, 6.1, 2250, fanet::AircraftType::Hangglider), t0 + 3000);
    feed(state, late, name("Late"), t0 + 4000);

    const Entry& a = entry(state, early);
    EXPECT_EQ(a.name, "Early");
    EXPECT_EQ(a.kind, Kind::Aircraft);
    ASSERT_TRUE(a.position);
    EXPECT_DOUBLE_EQ(a.position->lat_deg, 45.9);
    EXPECT_EQ(a.firstHeard, t0);
    EXPECT_EQ(a.lastHeard, t0 + 1000);
    EXPECT_EQ(a.frames, 2u);

    const Entry& b = entry(state, late);
    EXPECT_EQ(b.name, "Late");
    EXPECT_EQ(b.alt_m, 2250); // the latest position
    EXPECT_EQ(b.aircraft, fanet::AircraftType::Hangglider);
    EXPECT_EQ(b.firstHeard, t0 + 2000);
    EXPECT_EQ(b.lastPosition, t0 + 3000); // a name is no position
    EXPECT_EQ(b.lastHeard, t0 + 4000);
    EXPECT_EQ(b.frames, 3u);
}

TEST(TrafficState, OnlyAName)
{
    TrafficState state;
    feed(state, addr(8, 0x4C),
         name("Z\xFCrich S\xFC"
              "d"),
         t0);
    const Entry& e = entry(state, addr(8, 0x4C));
    EXPECT_EQ(e.kind, Kind::Unknown);
    EXPECT_EQ(e.name, "Z\xFCrich S\xFC"
                      "d"); // raw bytes, converted only for display
    EXPECT_FALSE(e.position);
}

TEST(TrafficState, RecordsWithoutTimeCountAtTheLastTimeSeen)
{
    TrafficState state;
    state.tick(t0);
    feed(state, addr(1, 1), tracking(45, 6), std::nullopt);
    EXPECT_EQ(entry(state, addr(1, 1)).lastHeard, t0);
    // A late record does not turn the clock back.
    feed(state, addr(1, 2), tracking(45, 6), t0 - 5000);
    EXPECT_EQ(state.now(), t0);
}

TEST(TrafficState, RepliesAndBrokenLinesAreNoTraffic)
{
    TrafficState state;
    const fanet::Decoded reply = fanet::ReceiverReply{"FNR", {"OK"}};
    const fanet::Decoded error = fanet::Error{fanet::ErrorKind::Short, "short", addr(1, 1), 1, std::nullopt};
    const auto version = state.version();
    state.consume(record::Record{"#FNR OK", t0, reply});
    state.consume(record::Record{"#FNF 1,1,1,0,1,3,010203", t0, error});
    EXPECT_TRUE(state.entries().empty());
    EXPECT_EQ(state.version(), version);
}

TEST(TrafficState, EntriesAgeOutAfterTheirKindsTimeToLive)
{
    Options options;
    options.aircraftTtlMs = 10 * minute;
    options.stationTtlMs = 30 * minute;
    TrafficState state(options);
    feed(state, addr(1, 1), tracking(45, 6), t0);
    feed(state, addr(1, 2), ground(45, 6, 1), t0);
    feed(state, addr(1, 3), weather(45, 6, 3), t0);

    state.tick(t0 + 10 * minute); // exactly the time to live: still there
    EXPECT_EQ(state.entries().size(), 3u);
    const auto version = state.version();
    state.tick(t0 + 10 * minute + 1);
    EXPECT_EQ(state.entries().size(), 1u);
    EXPECT_TRUE(state.entries().contains(addr(1, 3)));
    EXPECT_GT(state.version(), version) << "a removal must cause a redraw";

    // Heard again: the clock restarts.
    feed(state, addr(1, 3), weather(45, 6, 4), t0 + 20 * minute);
    state.tick(t0 + 45 * minute);
    EXPECT_EQ(state.entries().size(), 1u);
    state.tick(t0 + 50 * minute + 1);
    EXPECT_TRUE(state.entries().empty());
}

TEST(TrafficState, HelpCallStaysUntilAcknowledgedOrAgedOut)
{
    Options options = withStation();
    options.aircraftTtlMs = 10 * minute;
    options.helpTtlMs = 60 * minute;
    TrafficState state(options);
    const auto pilot = addr(0xFC, 0x1A2B);
    const auto near = addr(1, 1);
    feed(state, near, tracking(45.8, 6.2), t0);
    feed(state, pilot, ground(45.9, 6.4, 9), t0); // landed well: no call
    EXPECT_FALSE(entry(state, pilot).helpCall);
    EXPECT_EQ(state.helpCalls(), 0u);

    feed(state, pilot, ground(45.9, 6.4, 14), t0 + minute);
    EXPECT_TRUE(entry(state, pilot).helpCall);
    EXPECT_EQ(entry(state, pilot).helpSince, t0 + minute);
    // First, although farther than the other.
    ASSERT_EQ(state.sorted().size(), 2u);
    EXPECT_EQ(state.sorted().front()->address, pilot);

    // A harmless state afterwards does not clear it, nor move its start.
    feed(state, pilot, ground(45.9, 6.4, 1), t0 + 2 * minute);
    EXPECT_TRUE(entry(state, pilot).helpCall);
    EXPECT_EQ(entry(state, pilot).helpSince, t0 + minute);

    // Silent for longer than an aircraft lives: kept for the help call.
    state.tick(t0 + 30 * minute);
    EXPECT_TRUE(state.entries().contains(pilot));
    EXPECT_FALSE(state.entries().contains(near));

    EXPECT_FALSE(state.acknowledge(addr(9, 9)));
    EXPECT_TRUE(state.acknowledge(pilot));
    EXPECT_FALSE(state.acknowledge(pilot));
    EXPECT_EQ(state.helpCalls(), 0u);
    // Acknowledged, it ages like any other.
    state.tick(t0 + 30 * minute + 1);
    EXPECT_TRUE(state.entries().empty());
}

TEST(TrafficState, UnacknowledgedHelpCallAgesOutAtLast)
{
    Options options;
    options.helpTtlMs = 60 * minute;
    TrafficState state(options);
    feed(state, addr(1, 1), ground(45, 6, 15), t0);
    state.tick(t0 + 60 * minute);
    EXPECT_EQ(state.helpCalls(), 1u);
    state.tick(t0 + 60 * minute + 1);
    EXPECT_TRUE(state.entries().empty());
}

TEST(TrafficState, SenderChangesFromAircraftToGroundAndBack)
{
    TrafficState state;
    const auto pilot = addr(0x20, 0xC9E);
    feed(state, pilot, tracking(45.8, 6.2, 900), t0);
    feed(state, pilot, ground(45.81, 6.21, 9), t0 + minute); // landed
    const Entry& landed = entry(state, pilot);
    EXPECT_EQ(landed.kind, Kind::Ground);
    EXPECT_EQ(landed.groundState, 9);
    EXPECT_FALSE(landed.alt_m) << "the flight's altitude would mislead";
    EXPECT_FALSE(landed.speed_kmh);
    EXPECT_EQ(landed.aircraft, fanet::AircraftType::Paraglider) << "what it flies stays known";
    EXPECT_DOUBLE_EQ(landed.position->lat_deg, 45.81);

    feed(state, pilot, tracking(45.82, 6.22, 1200), t0 + 2 * minute); // off again
    const Entry& flying = entry(state, pilot);
    EXPECT_EQ(flying.kind, Kind::Aircraft);
    EXPECT_FALSE(flying.groundState);
    EXPECT_EQ(flying.alt_m, 1200);
    EXPECT_EQ(flying.frames, 3u);
}

TEST(TrafficState, StationKeepsItsLatestWeather)
{
    TrafficState state(withStation());
    const auto station = addr(1, 0x110);
    feed(state, station, weather(45.865105, 6.222904, -3.5), t0);
    feed(state, station, weather(45.865105, 6.222904, -2.0), t0 + minute);
    fanet::Service gatewayOnly;
    gatewayOnly.gateway = true; // no position
    feed(state, station, gatewayOnly, t0 + 2 * minute);

    const Entry& e = entry(state, station);
    EXPECT_EQ(e.kind, Kind::Station);
    ASSERT_TRUE(e.weather);
    EXPECT_TRUE(e.weather->gateway);
    ASSERT_TRUE(e.position) << "a frame without a position keeps the last one";
    EXPECT_EQ(e.lastPosition, t0 + minute);
    ASSERT_TRUE(e.distance_km);
    EXPECT_NEAR(*e.distance_km, 7.4, 0.1);

    feed(state, station, weather(45.865105, 6.222904, -2.0), t0 + 3 * minute);
    EXPECT_DOUBLE_EQ(*entry(state, station).weather->temp_c, -2.0);
}

TEST(TrafficState, ThermalsUpdateNearbyAndAgeOut)
{
    Options options;
    options.thermalTtlMs = 30 * minute;
    TrafficState state(options);
    feed(state, addr(1, 1), thermal(45.83, 6.27, 1800), t0);
    feed(state, addr(1, 1), thermal(45.831, 6.27, 1900), t0 + minute); // 110 m away: the same one
    feed(state, addr(1, 2), thermal(45.831, 6.27), t0 + minute);       // another sender's
    feed(state, addr(1, 1), thermal(45.9, 6.27), t0 + 20 * minute);    // 7.8 km away: another
    ASSERT_EQ(state.thermals().size(), 3u);
    EXPECT_EQ(state.thermals()[0].thermal.alt_m, 1900);
    EXPECT_EQ(state.thermals()[0].heard, t0 + minute);

    state.tick(t0 + 31 * minute + 1);
    ASSERT_EQ(state.thermals().size(), 1u);
    EXPECT_EQ(state.thermals()[0].heard, t0 + 20 * minute);
}

TEST(TrafficState, MessagesKeepTheNewestInOrder)
{
    Options options;
    options.messagesKept = 3;
    TrafficState state(options);
    for (int i = 0; i < 5; ++i) {
        std::string text = "m"; // not "m" + ...: GCC 12 warns falsely (-Wrestrict) on that
        text += std::to_string(i);
        feed(state, addr(1, static_cast<std::uint16_t>(i)), message(text), t0 + i);
    }
    ASSERT_EQ(state.messages().size(), 3u);
    EXPECT_EQ(state.messages().front().text, "m2");
    EXPECT_EQ(state.messages().back().text, "m4");
    EXPECT_EQ(state.messages().back().from, addr(1, 4));
    EXPECT_EQ(entry(state, addr(1, 4)).lastMessage, "m4");
}

TEST(TrafficState, DistanceAndBearingAgainstKnownValues)
{
    struct Case {
        const char* legend;
        fanet::Position from, to;
        double km, bearing;
    };
    // One degree of a great circle on the mean sphere is 111.195 km.
    const Case cases[] = {
        {"north", {45.8, 6.2}, {46.8, 6.2}, 111.195, 0},
        {"south", {45.8, 6.2}, {44.8, 6.2}, 111.195, 180},
        {"east on the equator", {0, 0}, {0, 1}, 111.195, 90},
        {"west on the equator", {0, 1}, {0, 0}, 111.195, 270},
        {"across the date line", {0, 179.5}, {0, -179.5}, 111.195, 90},
        {"London to Paris", {51.5074, -0.1278}, {48.8566, 2.3522}, 343.56, 148.1},
        {"same place", {45.8, 6.2}, {45.8, 6.2}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        EXPECT_NEAR(distanceKm(c.from, c.to), c.km, 0.05);
        const double b = bearingDeg(c.from, c.to);
        EXPECT_GE(b, 0);
        EXPECT_LT(b, 360);
        EXPECT_NEAR(b, c.bearing, 0.1);
    }
}

TEST(TrafficState, EntriesCarryDistanceAndBearingFromTheStation)
{
    TrafficState state(withStation());
    feed(state, addr(1, 1), tracking(45.9, 6.2), t0); // 0.1 degree north
    const Entry& e = entry(state, addr(1, 1));
    ASSERT_TRUE(e.distance_km && e.bearing_deg);
    EXPECT_NEAR(*e.distance_km, 11.12, 0.01);
    EXPECT_NEAR(*e.bearing_deg, 0, 0.01);

    TrafficState without;
    feed(without, addr(1, 1), tracking(45.9, 6.2), t0);
    EXPECT_FALSE(entry(without, addr(1, 1)).distance_km);
}

TEST(TrafficState, SortedByDistanceWithAStationElseByLastHeard)
{
    TrafficState near(withStation());
    TrafficState recent;
    for (TrafficState* state : {&near, &recent}) {
        feed(*state, addr(1, 1), tracking(46.5, 6.2), t0 + 3000); // far, newest
        feed(*state, addr(1, 2), tracking(45.81, 6.2), t0);       // nearest, oldest
        feed(*state, addr(1, 3), tracking(46.0, 6.2), t0 + 1000);
        feed(*state, addr(1, 4), name("no position"), t0 + 2000);
    }
    auto order = [](const TrafficState& state) {
        std::vector<std::uint16_t> out;
        for (const Entry* e : state.sorted())
            out.push_back(e->address.device);
        return out;
    };
    EXPECT_EQ(order(near), (std::vector<std::uint16_t>{2, 3, 1, 4}));
    EXPECT_EQ(order(recent), (std::vector<std::uint16_t>{1, 4, 3, 2}));
}

TEST(TrafficState, ManySendersAreBoundedAndHelpCallsSurvive)
{
    Options options;
    options.maxEntries = 3;
    options.maxThermals = 2;
    TrafficState state(options);
    feed(state, addr(1, 1), ground(45, 6, 13), t0); // oldest, but calling for help
    feed(state, addr(1, 2), tracking(45, 6), t0 + 1);
    feed(state, addr(1, 3), tracking(45, 6), t0 + 2);
    feed(state, addr(1, 4), tracking(45, 6), t0 + 3);
    EXPECT_EQ(state.entries().size(), 3u);
    EXPECT_TRUE(state.entries().contains(addr(1, 1)));
    EXPECT_FALSE(state.entries().contains(addr(1, 2)));

    for (int i = 0; i < 4; ++i)
        feed(state, addr(2, static_cast<std::uint16_t>(i)), thermal(45 + i, 6), t0 + 10 + i);
    ASSERT_EQ(state.thermals().size(), 2u);
    EXPECT_EQ(state.thermals().back().from, addr(2, 3));
}

// On a merge: who heard a sender's last frame, and the receivers themselves.
TEST(TrafficState, MergedRecordsSayWhoHeardThemAndReceiversAreKept)
{
    TrafficState state;
    fanet::Frame frame;
    frame.src = addr(0x11, 0x2B5);
    frame.body = tracking(45.9, 6.3);
    const fanet::Decoded decoded = frame;
    const record::HeardBy two{{"alpha", "beta"}, {}};
    state.consume(record::Record{"#FNF", t0, decoded, &two});
    EXPECT_EQ(entry(state, addr(0x11, 0x2B5)).heardBy, (std::vector<std::string>{"alpha", "beta"}));
    state.consume(record::Record{"#FNF", t0 + 1000, decoded});
    EXPECT_TRUE(entry(state, addr(0x11, 0x2B5)).heardBy.empty()) << "the last frame decides";

    std::uint64_t version = state.version();
    Receiver alpha;
    alpha.station = "alpha";
    alpha.online = true;
    alpha.position = record::Station{46.5, 7.25, 1200};
    alpha.version = "1.4.0";
    alpha.uptime_s = 60;
    alpha.records = 10;
    alpha.dropped = 0;
    alpha.time = t0;
    state.setReceiver(alpha);
    EXPECT_GT(state.version(), version) << "the map redraws";
    Receiver offline;
    offline.station = "alpha";
    offline.position = alpha.position;
    offline.version = "1.4.0";
    state.setReceiver(offline);
    ASSERT_EQ(state.receivers().size(), 1u);
    EXPECT_FALSE(state.receivers().at("alpha").online) << "replaced, not added";
    version = state.version();
    state.removeReceiver("beta");
    EXPECT_EQ(state.version(), version) << "nothing to take off";
    state.removeReceiver("alpha");
    EXPECT_TRUE(state.receivers().empty());
}

} // namespace
} // namespace tarvo::traffic
