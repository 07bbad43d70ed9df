#include <gtest/gtest.h>

#include "flightapps/flight_feed.h"
#include "tests/flightapps/decoders.h"
#include "tests/traffic/records.h"
#include "traffic/traffic_state.h"

namespace tarvo::flightapps {
namespace {

using traffic::testing::addr;
using traffic::testing::feed;
using traffic::testing::t0;
using traffic::testing::tracking;

const OwnPosition station{45.8, 6.2, 1000.0, 0.0, std::nullopt, std::nullopt, false};

// What the feed gave its outputs.
struct Captured {
    std::vector<std::string> nmea;
    std::vector<std::string> lines;
    std::vector<std::vector<gdl90::Bytes>> gdl90;

    FlightFeedOutputs outputs()
    {
        FlightFeedOutputs o;
        o.nmea = [this](std::shared_ptr<const std::string> bytes, std::size_t) { nmea.push_back(*bytes); };
        o.fanetLines = [this](std::shared_ptr<const std::string> bytes, std::size_t) {
            lines.push_back(*bytes);
        };
        o.gdl90 = [this](const std::vector<gdl90::Bytes>& datagrams) { gdl90.push_back(datagrams); };
        return o;
    }
};

std::size_t pflaaCount(const std::string& burst)
{
    std::size_t n = 0;
    for (const auto& line : testing::splitLines(burst))
        if (line.starts_with("$PFLAA")) ++n;
    return n;
}

// A whole record with its line, through the real decoder.
void receive(record::RecordConsumer& consumer, const std::string& line, record::TimeMs time)
{
    const fanet::Decoded decoded = fanet::decodeLine(line);
    consumer.consume(record::Record{line, time, decoded});
}

TEST(FlightFeed, OnceASecondWithTheTargetsOfThatMoment)
{
    traffic::TrafficState state;
    Captured out;
    FlightFeed flights(state, out.outputs());
    flights.setOwnPosition(station);
    feed(state, addr(1, 1), tracking(45.81, 6.2), t0);
    for (record::TimeMs t = t0; t <= t0 + 20'000; t += 100)
        flights.tick(t);
    ASSERT_EQ(out.nmea.size(), 21u); // t0, t0 + 1 s, ..., t0 + 20 s
    ASSERT_EQ(out.gdl90.size(), 21u);
    for (std::size_t s = 0; s < out.nmea.size(); ++s)
        EXPECT_EQ(pflaaCount(out.nmea[s]), s <= 15 ? 1u : 0u) << s << " s after the frame";
}

TEST(FlightFeed, NothingFromTheBacklogOfASourceCatchingUp)
{
    traffic::TrafficState state;
    Captured out;
    FlightFeedOptions options;
    options.caughtUp = false;
    FlightFeed flights(state, out.outputs(), options);
    flights.setOwnPosition(station);
    const std::string line = "#FNF 1,1,1,0,2,4,41424344";
    // The backlog, read at full speed: a minute of frames in no time.
    for (record::TimeMs t = t0 - 60'000; t < t0; t += 1000) {
        feed(state, addr(1, 1), tracking(45.81, 6.2), t);
        receive(flights, line, t);
        flights.tick(t);
    }
    EXPECT_TRUE(out.nmea.empty());
    EXPECT_TRUE(out.lines.empty());
    flights.caughtUp();
    flights.tick(t0);
    ASSERT_EQ(out.nmea.size(), 1u);
    EXPECT_EQ(pflaaCount(out.nmea[0]), 0u); // heard before it caught up
    feed(state, addr(1, 1), tracking(45.81, 6.2), t0 + 500);
    receive(flights, line, t0 + 500);
    flights.tick(t0 + 1000);
    ASSERT_EQ(out.nmea.size(), 2u);
    EXPECT_EQ(pflaaCount(out.nmea[1]), 1u);
    EXPECT_EQ(out.lines, std::vector<std::string>{line + "\n"});
}

TEST(FlightFeed, OnlyWholeFramesGoToTheLineFeed)
{
    traffic::TrafficState state;
    Captured out;
    FlightFeed flights(state, out.outputs());
    for (const std::string line : {"#FNF 1,1,1,0,2,4,41424344", "#FNR OK", "#FNF 1,1,1,0,2,5,41424344",
                                   "#FNF 1,1,1,0,2,2,4G42", "#DGV build-1"})
        receive(flights, line, t0);
    EXPECT_EQ(out.lines, std::vector<std::string>{"#FNF 1,1,1,0,2,4,41424344\n"});
}

TEST(FlightFeed, WithoutAnOwnPositionOnlyTheStatus)
{
    traffic::TrafficState state;
    Captured out;
    FlightFeed flights(state, out.outputs());
    feed(state, addr(1, 1), tracking(45.81, 6.2), t0);
    flights.tick(t0);
    ASSERT_EQ(out.nmea.size(), 1u);
    EXPECT_TRUE(out.nmea[0].starts_with("$PFLAU,0,1,0,"));
    flights.setOwnPosition(station);
    flights.tick(t0 + 1000);
    EXPECT_EQ(pflaaCount(out.nmea.back()), 1u);
}

} // namespace
} // namespace tarvo::flightapps
