#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "mqtt/merger.h"

namespace tarvo::mqtt {
namespace {

using record::TimeMs;

constexpr TimeMs t0 = 1'800'000'000'000;

// Two tracking frames and a name, as receivers write them.
constexpr const char* track = "#FNF 20,C9E,1,0,1,B,601A43330F06B91100008C";
constexpr const char* trackLower = "#FNF 20,c9e,1,0,1,b,601a43330f06b91100008c"; // the same frame
constexpr const char* otherTrack = "#FNF 11,2B5,1,0,1,D,A12741017304E2ACB069C05099";
constexpr const char* samePayloadOtherSender = "#FNF 21,C9E,1,0,1,B,601A43330F06B91100008C";
constexpr const char* name = "#FNF 8,4C,1,0,2,A,5AFC726963682053FC64";
constexpr const char* reply = "#FNR OK";

// A station's copy: the station's time, when it reached the merger, and
// the publisher's sequence number (0: none given).
struct Copy {
    const char* station;
    const char* line;
    TimeMs stationTime;
    TimeMs arrival;
    std::uint64_t seq = 0;
};
// The merger is asked for what is due at this time.
struct Tick {
    TimeMs now;
};
using Step = std::variant<Copy, Tick>;

struct Out {
    std::string line;
    TimeMs time;
    std::vector<std::string> heardBy;
    std::vector<std::string> clockOff;
    TimeMs deliveredAt; // the `now` of the takeDue that gave it
};

struct Scenario {
    const char* name;
    std::vector<Step> steps;
    std::vector<Out> out;
    MergeCounts counts;
    std::size_t expectedStations = 0;
};

// Runs the copies as a live loop would: records are taken when they fall
// due, before the next copy arrives, and at the ticks.
std::vector<Out> run(const Scenario& s, MergeCounts& counts)
{
    MergeSettings settings;
    settings.expectedStations = s.expectedStations;
    Merger merger(settings);
    std::vector<Out> out;
    TimeMs now = 0;
    const auto take = [&](TimeMs at) {
        now = at;
        merger.takeDue(now, [&](const record::Record& r) {
            EXPECT_NE(r.heardBy, nullptr);
            out.push_back(
                Out{std::string(r.line), r.time.value_or(-1), r.heardBy->stations, r.heardBy->clockOff, now});
        });
    };
    const auto takeUntil = [&](TimeMs limit) {
        for (auto due = merger.nextDue(); due && *due <= limit; due = merger.nextDue())
            take(std::max(*due, now));
    };
    for (const Step& step : s.steps) {
        if (const auto* tick = std::get_if<Tick>(&step)) {
            takeUntil(tick->now);
            take(tick->now);
            continue;
        }
        const Copy& c = std::get<Copy>(step);
        takeUntil(c.arrival);
        std::optional<std::uint64_t> run, seq;
        if (c.seq != 0) {
            run = 1;
            seq = c.seq;
        }
        merger.add(StationCopy{c.station, c.line, c.stationTime, run, seq, c.arrival});
        take(c.arrival); // what is complete goes out at once
    }
    takeUntil(std::numeric_limits<TimeMs>::max());
    counts = merger.counts();
    return out;
}

const std::vector<Scenario> scenarios = {
    {"two stations hear one frame: one record, both named, at the first arrival",
     {Copy{"alpha", track, t0, t0 + 40}, Copy{"beta", track, t0 + 3, t0 + 300}},
     {{track, t0 + 40, {"alpha", "beta"}, {}, t0 + 2040}},
     {.received = 2, .merged = 1, .duplicates = 1}},
    {"the same frame written differently by two receivers is still one",
     {Copy{"alpha", track, t0, t0 + 10}, Copy{"beta", trackLower, t0, t0 + 20}},
     {{track, t0 + 10, {"alpha", "beta"}, {}, t0 + 2010}},
     {.received = 2, .merged = 1, .duplicates = 1}},
    {"another payload, or the same payload from another sender, is another record",
     {Copy{"alpha", track, t0, t0 + 10}, Copy{"beta", otherTrack, t0, t0 + 20},
      Copy{"gamma", samePayloadOtherSender, t0, t0 + 30}},
     {{track, t0 + 10, {"alpha"}, {}, t0 + 2010},
      {otherTrack, t0 + 20, {"beta"}, {}, t0 + 2020},
      {samePayloadOtherSender, t0 + 30, {"gamma"}, {}, t0 + 2030}},
     {.received = 3, .merged = 3}},
    {"copies more than 2 s apart by the stations' clocks are two transmissions",
     // The names show each station's offset; the tracks are 2.5 s apart.
     {Copy{"alpha", name, t0, t0 + 10}, Copy{"beta", name, t0, t0 + 20},
      Copy{"alpha", track, t0 + 100, t0 + 110}, Copy{"beta", track, t0 + 2600, t0 + 2620}},
     {{name, t0 + 10, {"alpha", "beta"}, {}, t0 + 2010},
      {track, t0 + 110, {"alpha"}, {}, t0 + 2110},
      {track, t0 + 2620, {"beta"}, {}, t0 + 4620}},
     {.received = 4, .merged = 3, .duplicates = 1}},
    {"a sender repeating itself each second: each copy joins the nearest record of the other station",
     {Copy{"alpha", track, t0, t0 + 10}, Copy{"alpha", track, t0 + 1000, t0 + 1010},
      Copy{"beta", track, t0 + 1005, t0 + 1100}, Copy{"beta", track, t0 + 5, t0 + 1200}},
     {{track, t0 + 10, {"alpha", "beta"}, {}, t0 + 2010},
      {track, t0 + 1010, {"alpha", "beta"}, {}, t0 + 3010}},
     {.received = 4, .merged = 2, .duplicates = 2}},
    {"receiver replies are each station's own and go out without waiting, in order",
     {Copy{"alpha", name, t0, t0 + 10}, Copy{"alpha", reply, t0, t0 + 20}, Copy{"beta", reply, t0, t0 + 30},
      Copy{"beta", name, t0, t0 + 40}},
     {{name, t0 + 10, {"alpha", "beta"}, {}, t0 + 2010},
      {reply, t0 + 20, {"alpha"}, {}, t0 + 2010},
      {reply, t0 + 30, {"beta"}, {}, t0 + 2010}},
     {.received = 4, .merged = 3, .duplicates = 1}},
    {"a copy delivered twice (QoS 1) is dropped, by its sequence number or, without one, its time",
     {Copy{"alpha", track, t0, t0 + 10, 7}, Copy{"beta", name, t0, t0 + 20}, Copy{"beta", name, t0, t0 + 30},
      Copy{"alpha", track, t0, t0 + 900, 7}, Copy{"alpha", track, t0, t0 + 60000, 7}},
     {{track, t0 + 10, {"alpha"}, {}, t0 + 2010}, {name, t0 + 20, {"beta"}, {}, t0 + 2020}},
     {.received = 5, .merged = 2, .repeats = 3}},
    {"a copy that comes after its record went out is not sent again",
     // beta's name shows its clock is right, so its track is known as late.
     {Copy{"beta", name, t0 - 1000, t0 - 990}, Copy{"alpha", track, t0, t0 + 10}, Tick{t0 + 2500},
      Copy{"beta", track, t0 + 20, t0 + 2600}},
     {{name, t0 - 990, {"beta"}, {}, t0 + 1010}, {track, t0 + 10, {"alpha"}, {}, t0 + 2010}},
     {.received = 3, .merged = 2, .late = 1}},
    {"a station 45 s slow merges by its offset and is flagged; the merger's time orders the stream",
     // gamma's clock is 45 s behind: its offset shows in every copy.
     {Copy{"gamma", otherTrack, t0 - 45000 - 1000, t0}, Copy{"alpha", track, t0 + 100, t0 + 150},
      Copy{"gamma", track, t0 - 45000 + 100, t0 + 1020}},
     {{otherTrack, t0, {"gamma"}, {"gamma"}, t0 + 2000},
      {track, t0 + 150, {"alpha", "gamma"}, {"gamma"}, t0 + 2150}},
     {.received = 3, .merged = 2, .duplicates = 1, .clockOff = 2}},
    {"a queue emptied late still merges by the stations' times, and is not flagged once a prompt copy was "
     "seen",
     {Copy{"beta", otherTrack, t0, t0 + 50}, Copy{"alpha", track, t0 + 1000, t0 + 1040},
      Copy{"beta", track, t0 + 1000, t0 + 2500}},
     {{otherTrack, t0 + 50, {"beta"}, {}, t0 + 2050}, {track, t0 + 1040, {"alpha", "beta"}, {}, t0 + 3040}},
     {.received = 3, .merged = 2, .duplicates = 1}},
};

TEST(Merger, ScenariosFromATableOfCopies)
{
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        MergeCounts counts;
        const std::vector<Out> out = run(s, counts);
        ASSERT_EQ(out.size(), s.out.size());
        for (std::size_t i = 0; i < out.size(); ++i) {
            SCOPED_TRACE("record " + std::to_string(i));
            EXPECT_EQ(out[i].line, s.out[i].line);
            EXPECT_EQ(out[i].time, s.out[i].time);
            EXPECT_EQ(out[i].heardBy, s.out[i].heardBy);
            EXPECT_EQ(out[i].clockOff, s.out[i].clockOff);
            EXPECT_EQ(out[i].deliveredAt, s.out[i].deliveredAt);
        }
        EXPECT_EQ(counts.received, s.counts.received);
        EXPECT_EQ(counts.merged, s.counts.merged);
        EXPECT_EQ(counts.duplicates, s.counts.duplicates);
        EXPECT_EQ(counts.repeats, s.counts.repeats);
        EXPECT_EQ(counts.late, s.counts.late);
        EXPECT_EQ(counts.clockOff, s.counts.clockOff);
    }
}

TEST(Merger, ARecordEveryNamedStationHeardGoesOutAtOnce)
{
    const Scenario s{"",
                     {Copy{"alpha", track, t0, t0 + 10}, Copy{"beta", otherTrack, t0, t0 + 20},
                      Copy{"beta", track, t0, t0 + 30}, Copy{"alpha", otherTrack, t0, t0 + 900}},
                     {},
                     {},
                     2};
    MergeCounts counts;
    const std::vector<Out> out = run(s, counts);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].deliveredAt, t0 + 30) << "both stations have it: no need to wait";
    EXPECT_EQ(out[1].deliveredAt, t0 + 900);
    EXPECT_EQ(out[0].heardBy, (std::vector<std::string>{"alpha", "beta"}));
}

TEST(Merger, ClockOffsetFollowsTheQuickestRecentCopy)
{
    Merger merger;
    // Arrives 8 s after the station's time, then 1.2 s, then a copy that
    // waited in a queue: the offset is the smallest delay seen.
    merger.add(StationCopy{"alpha", reply, t0, std::nullopt, std::nullopt, t0 + 8000});
    EXPECT_EQ(merger.clockOffset("alpha"), 8000);
    merger.add(StationCopy{"alpha", reply, t0 + 100, std::nullopt, std::nullopt, t0 + 1300});
    EXPECT_EQ(merger.clockOffset("alpha"), 1200);
    merger.add(StationCopy{"alpha", reply, t0 + 200, std::nullopt, std::nullopt, t0 + 20000});
    EXPECT_EQ(merger.clockOffset("alpha"), 1200);
    // Ten minutes on, the old samples have aged out: a clock set back shows.
    merger.add(StationCopy{"alpha", reply, t0 + 100, std::nullopt, std::nullopt, t0 + 11 * 60'000});
    EXPECT_EQ(merger.clockOffset("alpha"), 11 * 60'000 - 100);
    EXPECT_FALSE(merger.clockOffset("beta"));
}

TEST(Merger, HeldRecordsAreBoundedAndFlushedAtTheEnd)
{
    MergeSettings settings;
    settings.maxHeld = 3;
    Merger merger(settings);
    std::vector<std::string> out;
    const auto collect = [&](const record::Record& r) { out.emplace_back(r.line); };
    const char* lines[] = {track, otherTrack, name, samePayloadOtherSender};
    for (int i = 0; i < 4; ++i) {
        merger.add(StationCopy{"alpha", lines[i], t0, std::nullopt, std::nullopt, t0 + i});
        merger.takeDue(t0 + i, collect);
    }
    EXPECT_EQ(out, std::vector<std::string>{track}) << "the fourth pushed the oldest out early";
    EXPECT_EQ(merger.held(), 3u);
    EXPECT_EQ(merger.nextDue(), t0 + 1 + settings.holdMs);
    merger.flush(collect);
    EXPECT_EQ(out, (std::vector<std::string>{track, otherTrack, name, samePayloadOtherSender}));
    EXPECT_FALSE(merger.nextDue());
}

TEST(Merger, RememberedRecordsAndStationsAreBounded)
{
    MergeSettings settings;
    settings.maxRemembered = 100;
    settings.maxStations = 10;
    Merger merger(settings);
    std::size_t out = 0;
    const auto count = [&](const record::Record&) { ++out; };
    // Unique frames from new stations, as fast as they come: what is kept
    // stays within the bounds, whatever the count.
    for (int i = 0; i < 5000; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "#FNF 11,%X,1,0,1,B,601A43330F06B91100008C", i + 1);
        const std::string station = "s" + std::to_string(i);
        merger.add(StationCopy{station, line, std::nullopt, std::nullopt, std::nullopt, t0 + i});
        merger.takeDue(t0 + i + settings.holdMs, count);
        ASSERT_LE(merger.groups(), settings.maxRemembered + 1);
        ASSERT_LE(merger.stations(), settings.maxStations);
    }
    EXPECT_EQ(out, 5000u);
    EXPECT_EQ(merger.counts().forgottenEarly, 5000u - settings.maxRemembered);
    merger.forgetStation("s4999");
    EXPECT_EQ(merger.stations(), settings.maxStations - 1);
}

} // namespace
} // namespace tarvo::mqtt
