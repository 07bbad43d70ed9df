#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "fanet/record.h"
#include "mqtt/broker_url.h"
#include "mqtt/credentials.h"
#include "mqtt/merge_feed.h"
#include "mqtt/record_message.h"
#include "mqtt/station_queues.h"
#include "mqtt/status.h"
#include "mqtt/topics.h"

namespace tarvo::mqtt {
namespace {

TEST(BrokerUrl, SchemesHostsPortsAndWhatIsRefused)
{
    struct Good {
        const char* text;
        bool tls;
        const char* host;
        std::uint16_t port;
    };
    for (const Good& g : std::vector<Good>{{"mqtt://broker.example", false, "broker.example", 1883},
                                           {"mqtts://broker.example", true, "broker.example", 8883},
                                           {"mqtt://127.0.0.1:18830", false, "127.0.0.1", 18830},
                                           {"mqtts://10.0.0.1:8884/", true, "10.0.0.1", 8884},
                                           {"mqtt://[::1]:1884", false, "::1", 1884},
                                           {"mqtt://[fe80::1]", false, "fe80::1", 1883}}) {
        std::string error;
        const auto url = parseBrokerUrl(g.text, error);
        ASSERT_TRUE(url) << g.text << ": " << error;
        EXPECT_EQ(url->tls, g.tls) << g.text;
        EXPECT_EQ(url->host, g.host) << g.text;
        EXPECT_EQ(url->port, g.port) << g.text;
    }
    struct Bad {
        const char* text;
        const char* says;
    };
    for (const Bad& b : std::vector<Bad>{{"broker.example", "is not mqtt://"},
                                         {"http://broker.example", "is not mqtt://"},
                                         {"mqtt://", "no host"},
                                         {"mqtt://:1883", "no host"},
                                         {"mqtt://host:0", "no port from 1 to 65535"},
                                         {"mqtt://host:65536", "no port from 1 to 65535"},
                                         {"mqtt://host:", "no port"},
                                         {"mqtt://host:12ab", "no port"},
                                         {"mqtt://fe80::1", "no port"},
                                         {"mqtt://[::1", "never closes"},
                                         {"mqtt://[::1]x", "after its IPv6 address"},
                                         {"mqtt://host/tarvo", "has a path"},
                                         {"mqtt://user:secret@host", "--mqtt-credentials"},
                                         {"mqtt://ho st", "space"}}) {
        std::string error;
        EXPECT_FALSE(parseBrokerUrl(b.text, error)) << b.text;
        EXPECT_NE(error.find(b.says), std::string::npos) << b.text << ": " << error;
    }
    std::string error;
    EXPECT_EQ(formatBrokerUrl(*parseBrokerUrl("mqtts://[::1]", error)), "mqtts://[::1]:8883");
}

TEST(StationIds, WhatNamesAStationAndWhatItsTopicsAre)
{
    for (const char* good : {"alpha", "club-house_2", "pi.local", "A",
                             "x1234567890123456789012345678901234567890123456789012345678901"})
        EXPECT_TRUE(isValidStationId(good)) << good;
    struct Bad {
        std::string id;
        const char* says;
    };
    for (const Bad& b : std::vector<Bad>{{"", "empty"},
                                         {std::string(65, 'a'), "longer than 64"},
                                         {"a/b", "'/', which MQTT topics reserve"},
                                         {"a+", "'+', which MQTT topics reserve"},
                                         {"#", "'#', which MQTT topics reserve"},
                                         {"$SYS", "'$'"},
                                         {"a b", "a space"},
                                         {"tab\there", "a space, a control"},
                                         {"Z\xC3\xBCrich", "not ASCII"},
                                         {"quote\"", "'\"'"}}) {
        EXPECT_FALSE(isValidStationId(b.id)) << b.id;
        EXPECT_NE(stationIdProblem(b.id).find(b.says), std::string::npos)
            << b.id << ": " << stationIdProblem(b.id);
    }
    EXPECT_EQ(stationIdProblem("alpha"), "");
    EXPECT_EQ(recordsTopic("alpha"), "tarvo/alpha/records");
    EXPECT_EQ(statusTopic("alpha"), "tarvo/alpha/status");

    const auto records = parseStationTopic("tarvo/alpha/records");
    ASSERT_TRUE(records);
    EXPECT_EQ(records->station, "alpha");
    EXPECT_EQ(records->kind, TopicKind::Records);
    EXPECT_EQ(parseStationTopic("tarvo/beta/status")->kind, TopicKind::Status);
    for (const char* other : {"tarvo/alpha", "tarvo/alpha/records/x", "tarvo//records", "other/alpha/records",
                              "tarvo/a b/records", "tarvo/alpha/stat", "tarvo/\x1B[2J/records"})
        EXPECT_FALSE(parseStationTopic(other)) << other;
}

class CredentialsFile : public ::testing::Test {
  protected:
    std::filesystem::path path_ =
        std::filesystem::temp_directory_path() /
        ("tarvo-credentials-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    void write(const std::string& text, std::filesystem::perms perms)
    {
        std::ofstream(path_, std::ios::binary) << text;
        std::filesystem::permissions(path_, perms);
    }
    void TearDown() override { std::filesystem::remove(path_); }
};

TEST_F(CredentialsFile, UserOnTheFirstLinePasswordOnTheSecond)
{
    using std::filesystem::perms;
    struct Case {
        std::string text;
        std::string user, password;
    };
    for (const Case& c : std::vector<Case>{{"club\ns3cret: with spaces\n", "club", "s3cret: with spaces"},
                                           {"club\r\npass\r\n", "club", "pass"},
                                           {"club\npass", "club", "pass"},
                                           {"club\n", "club", ""},
                                           {"club", "club", ""}}) {
        write(c.text, perms::owner_read | perms::owner_write);
        std::string error, warning;
        const auto credentials = readCredentialsFile(path_.string(), error, warning);
        ASSERT_TRUE(credentials) << error;
        EXPECT_EQ(credentials->user, c.user);
        EXPECT_EQ(credentials->password, c.password);
        EXPECT_EQ(warning, "") << "only its owner reads it";
    }
    write("club\npass\n", perms::owner_read | perms::owner_write | perms::others_read);
    std::string error, warning;
    EXPECT_TRUE(readCredentialsFile(path_.string(), error, warning));
    EXPECT_NE(warning.find("may be read by other users"), std::string::npos) << warning;

    write("\npass\n", perms::owner_read | perms::owner_write);
    EXPECT_FALSE(readCredentialsFile(path_.string(), error, warning));
    EXPECT_NE(error.find("no user name"), std::string::npos) << error;
    EXPECT_FALSE(readCredentialsFile((path_ / "missing").string(), error, warning));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
}

TEST(Credentials, FromTheEnvironment)
{
    std::map<std::string, std::string> environment;
    const Environment getenv = [&](const char* name) -> const char* {
        const auto it = environment.find(name);
        return it == environment.end() ? nullptr : it->second.c_str();
    };
    std::string error;
    EXPECT_FALSE(credentialsFromEnvironment(getenv, error));
    EXPECT_EQ(error, "");
    environment["TARVO_MQTT_PASSWORD"] = "pass";
    EXPECT_FALSE(credentialsFromEnvironment(getenv, error));
    EXPECT_NE(error.find("without TARVO_MQTT_USER"), std::string::npos);
    environment["TARVO_MQTT_USER"] = "club";
    error.clear();
    const auto both = credentialsFromEnvironment(getenv, error);
    ASSERT_TRUE(both);
    EXPECT_EQ(both->user, "club");
    EXPECT_EQ(both->password, "pass");
    environment.erase("TARVO_MQTT_PASSWORD");
    EXPECT_EQ(credentialsFromEnvironment(getenv, error)->password, "");
}

TEST(Status, WrittenAndReadBackAndHostileOnesTamed)
{
    StationReport s;
    s.station = "alpha";
    s.online = true;
    s.time = 1797177243123;
    s.version = "1.4.0";
    s.started = 1797170000000;
    s.uptime_s = 7243;
    s.position = record::Station{46.5, 7.25, 1200};
    s.records = 10;
    s.frames = 9;
    s.published = 8;
    s.dropped = 1;
    s.queued = 0;
    const std::string json = statusJson(s);
    std::string error;
    const auto back = readStatusJson(json, "alpha", error);
    ASSERT_TRUE(back) << error;
    EXPECT_TRUE(back->online);
    EXPECT_EQ(back->time, s.time);
    EXPECT_EQ(back->started, s.started);
    EXPECT_EQ(back->version, "1.4.0");
    EXPECT_EQ(back->uptime_s, 7243);
    ASSERT_TRUE(back->position);
    EXPECT_EQ(back->position->lat_deg, 46.5);
    EXPECT_EQ(back->position->alt_m, 1200);
    EXPECT_EQ(back->records, 10u);
    EXPECT_EQ(back->dropped, 1u);
    EXPECT_EQ(back->queued, 0u);

    // The last will: who and where, offline, nothing more.
    StationReport will;
    will.station = "beta";
    const auto offline = readStatusJson(statusJson(will), "beta", error);
    ASSERT_TRUE(offline);
    EXPECT_FALSE(offline->online);
    EXPECT_FALSE(offline->position);
    EXPECT_FALSE(offline->records);

    // The topic names the station, whatever the payload says; junk values are left out.
    const auto hostile = readStatusJson(
        R"({"station":"gamma","online":true,"version":"\u001b[2Jowned","lat":91,"lon":7,"records":-3,"frames":1.5,"uptime_s":"x"})",
        "alpha", error);
    ASSERT_TRUE(hostile) << error;
    EXPECT_EQ(hostile->station, "alpha");
    EXPECT_EQ(hostile->version, "");
    EXPECT_FALSE(hostile->position);
    EXPECT_FALSE(hostile->records);
    EXPECT_FALSE(hostile->frames);
    EXPECT_FALSE(hostile->uptime_s);
    // Counts too big for the page are shown as the largest it holds exactly,
    // never wrapped to a negative number.
    const auto huge = readStatusJson(
        R"({"online":true,"records":18446744073709551615,"dropped":9007199254740993,"uptime_s":9223372036854775807})",
        "alpha", error);
    ASSERT_TRUE(huge) << error;
    EXPECT_EQ(huge->records, 9007199254740991u);
    EXPECT_EQ(huge->dropped, 9007199254740991u);
    EXPECT_EQ(huge->uptime_s, 9007199254740991);
    for (const char* bad : {"", "[]", "{\"online\":1}", "{\"station\":\"a\"}", "{online:true}"}) {
        EXPECT_FALSE(readStatusJson(bad, "alpha", error)) << bad;
    }
}

TEST(RecordMessage, TheJournalFormWithStationRunAndSequence)
{
    const std::string line = "#FNF 8,4C,1,0,2,A,5AFC726963682053FC64"; // a name with 0xFC
    const fanet::Decoded decoded = fanet::decodeLine(line);
    journal::RecordJsonWriter writer;
    std::string json;
    appendRecordMessage(writer, json, record::Record{line, 1797177243123, decoded}, "alpha", 1797170000000,
                        42);

    rapidjson::Document d;
    d.Parse(json.data(), json.size());
    ASSERT_FALSE(d.HasParseError()) << json;
    EXPECT_STREQ(d["station"].GetString(), "alpha");
    EXPECT_EQ(d["run"].GetUint64(), 1797170000000u);
    EXPECT_EQ(d["seq"].GetUint64(), 42u);
    EXPECT_STREQ(d["name"].GetString(), "Z\xC3\xBCrich S\xC3\xBC"
                                        "d")
        << "the journal's fields are all there";
    EXPECT_STREQ(d["time"].GetString(), "2026-12-13T15:54:03.123Z");

    std::string error;
    const auto back = readRecordMessage(json, error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->line, line) << "the received bytes again";
    EXPECT_EQ(back->time, 1797177243123);
    EXPECT_EQ(back->run, 1797170000000u);
    EXPECT_EQ(back->seq, 42u);

    const auto bare = readRecordMessage(R"({"line":"#FNR OK"})", error);
    ASSERT_TRUE(bare) << error;
    EXPECT_FALSE(bare->time);
    EXPECT_FALSE(bare->seq);

    struct Bad {
        std::string json;
        const char* says;
    };
    for (const Bad& b :
         std::vector<Bad>{{"not json", "not a JSON object"},
                          {"[1]", "not a JSON object"},
                          {R"({"time":"2026-12-13T15:54:03.123Z"})", "no string \"line\""},
                          {R"({"line":"FNR OK"})", "does not begin with '#'"},
                          {R"({"line":"#FNR OK\n#FNR OK"})", "holds an LF"},
                          // What the journal's reader would refuse is never merged.
                          {"{\"line\":\"#" + std::string(60000, 'A') + "\"}", "longer than a received line"},
                          {"{\"line\":\"#" + std::string(255, 'A') + "\"}", "longer than a received line"},
                          {R"({"line":"#\u4e2d"})", "not Windows-1252"},
                          {R"({"line":"#FNR OK","time":"yesterday"})", "not an ISO 8601"},
                          {"{\"line\":\"#" + std::string(70000, 'A') + "\"}", "more than any record"}}) {
        EXPECT_FALSE(readRecordMessage(b.json, error)) << b.json.substr(0, 60);
        EXPECT_NE(error.find(b.says), std::string::npos) << error;
    }
}

TEST(MergeFeed, RecordsGoToTheMergerStatusesAreKeptJunkIsCountedAndReportedAFewTimes)
{
    std::vector<std::string> log;
    MergeFeed feed(MergeSettings{}, [&](std::string_view text) { log.emplace_back(text); });
    const record::TimeMs t0 = 1'800'000'000'000;
    feed.take(Incoming{
        "alpha", TopicKind::Records,
        R"({"time":"2027-01-15T08:00:00.000Z","line":"#FNF 20,C9E,1,0,1,B,601A43330F06B91100008C"})", t0});
    feed.take(
        Incoming{"beta", TopicKind::Records,
                 R"({"time":"2027-01-15T08:00:00.010Z","line":"#FNF 20,C9E,1,0,1,B,601A43330F06B91100008C"})",
                 t0 + 5});
    for (int i = 0; i < 7; ++i)
        feed.take(Incoming{"gamma", TopicKind::Records, "{junk", t0 + 6});
    // gamma has used up its reports, not delta's.
    feed.take(Incoming{"delta", TopicKind::Records, "{\"line\":\"#" + std::string(300, 'A') + "\"}", t0 + 6});
    feed.take(Incoming{"alpha", TopicKind::Status, R"({"online":true,"lat":46.5,"lon":7.25})", t0 + 7});
    feed.take(Incoming{"beta", TopicKind::Status, R"({"online":false})", t0 + 8});
    const std::uint64_t version = feed.statusVersion();
    feed.take(Incoming{"beta", TopicKind::Status, "not json", t0 + 9});
    EXPECT_EQ(feed.statusVersion(), version) << "a bad status changes nothing";

    std::vector<std::vector<std::string>> heard;
    feed.takeDue(t0 + 5000, [&](const record::Record& r) { heard.push_back(r.heardBy->stations); });
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0], (std::vector<std::string>{"alpha", "beta"}));
    EXPECT_EQ(feed.counts().badRecords, 8u);
    EXPECT_EQ(feed.counts().badStatuses, 1u);
    EXPECT_EQ(feed.tallies().at("gamma").badRecords, 7u);
    EXPECT_EQ(feed.tallies().at("delta").badRecords, 1u);
    EXPECT_EQ(feed.tallies().at("beta").badStatuses, 1u);
    EXPECT_EQ(feed.tallies().at("alpha").badRecords + feed.tallies().at("alpha").badStatuses, 0u);
    ASSERT_EQ(log.size(), 7u) << "the first five of each station are reported";
    EXPECT_NE(log[0].find("station gamma: skipped a record, not a JSON object"), std::string::npos) << log[0];
    EXPECT_NE(log[4].find("no more such reports of this station"), std::string::npos) << log[4];
    EXPECT_NE(log[5].find("station delta: skipped a record, \"line\" is longer than a received line"),
              std::string::npos)
        << log[5];
    EXPECT_NE(log[6].find("station beta: skipped a status"), std::string::npos) << log[6];

    ASSERT_EQ(feed.statuses().size(), 2u);
    EXPECT_TRUE(feed.statuses().at("alpha").online);
    EXPECT_FALSE(feed.statuses().at("beta").online);
    feed.take(Incoming{"beta", TopicKind::Status, "", t0 + 10});
    EXPECT_EQ(feed.statuses().count("beta"), 0u) << "an empty retained status takes the station off";
}

TEST(MergeFeed, QuietStationsAreForgottenAndTheirNumberIsBounded)
{
    MergeSettings settings;
    settings.quietMs = 60000;
    settings.maxStations = 3;
    MergeFeed feed(settings, [](std::string_view) {});
    const record::TimeMs t0 = 1'800'000'000'000;
    const auto nothing = [](const record::Record&) {};
    feed.take(Incoming{"alpha", TopicKind::Status, R"({"online":true})", t0});
    feed.take(Incoming{"beta", TopicKind::Status, R"({"online":true})", t0 + 30000});
    feed.takeDue(t0 + 30000, nothing);
    EXPECT_EQ(feed.statuses().size(), 2u);
    feed.takeDue(t0 + 61000, nothing);
    EXPECT_EQ(feed.statuses().count("alpha"), 0u) << "quiet for a minute";
    EXPECT_EQ(feed.tallies().count("alpha"), 0u);
    EXPECT_EQ(feed.statuses().count("beta"), 1u);
    // Past the bound the station heard from longest ago goes.
    for (int i = 0; i < 5; ++i)
        feed.take(Incoming{"n" + std::to_string(i), TopicKind::Status, R"({"online":true})", t0 + 62000 + i});
    EXPECT_EQ(feed.tallies().size(), 3u);
    EXPECT_EQ(feed.statuses().size(), 3u);
    EXPECT_EQ(feed.tallies().count("n4"), 1u);
    EXPECT_EQ(feed.tallies().count("beta"), 0u);
    EXPECT_EQ(feed.counts().forgotten, 4u);
}

TEST(StationQueues, AFloodingStationLosesItsOwnTheRestLeavesInOrderOfArrival)
{
    StationQueueLimits limits;
    limits.maxMessages = 100;
    StationQueues queues(limits);
    const auto record = [](std::string station, int i) {
        return Incoming{std::move(station), TopicKind::Records, "{\"i\":" + std::to_string(i) + "}",
                        1000 + i};
    };
    // The flood fills the whole; a genuine station's few still go in, and
    // everything leaves in the order it came (the merged times go forward).
    for (int i = 0; i < 1000; ++i) {
        queues.put(record("flood", i), false, false);
        if (i % 100 == 50) queues.put(record("genuine", i), false, false);
    }
    const StationQueueTotals totals = queues.totals();
    EXPECT_EQ(totals.queued, 100u);
    EXPECT_EQ(totals.dropped, 910u);
    const auto tallies = queues.tallies();
    EXPECT_EQ(tallies.at("flood").dropped, 910u);
    EXPECT_EQ(tallies.at("genuine").dropped, 0u);
    EXPECT_EQ(tallies.at("genuine").messages, 10u);
    int genuine = 0, taken = 0;
    record::TimeMs last = 0;
    while (auto m = queues.tryPop()) {
        ++taken;
        genuine += m->station == "genuine";
        EXPECT_GE(m->arrival, last) << "in the order of arrival";
        last = m->arrival;
    }
    EXPECT_EQ(genuine, 10);
    EXPECT_EQ(taken, 100);
}

TEST(StationQueues, BoundedInBytesAndStationsRetainedRecordsIgnored)
{
    StationQueueLimits limits;
    limits.maxBytes = 10000;
    limits.maxStations = 2;
    limits.evictQuietMs = 1000;
    StationQueues queues(limits);
    using Put = StationQueues::Put;
    const std::string big(3000, 'x');
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(queues.put(Incoming{"alpha", TopicKind::Records, big, 0}, false, false), Put::Queued);
    EXPECT_EQ(queues.totals().queued, 3u) << "three of 3 kB fit in 10 kB";
    EXPECT_EQ(queues.put(Incoming{"alpha", TopicKind::Records, "{}", 0}, true, false), Put::Retained);
    EXPECT_EQ(queues.put(Incoming{"alpha", TopicKind::Status, "{}", 0}, true, false), Put::Queued)
        << "statuses are retained by design";
    EXPECT_EQ(queues.put(Incoming{"alpha", TopicKind::Records, "", 0}, false, true), Put::Oversized);
    while (queues.tryPop()) {
    }
    EXPECT_EQ(queues.put(Incoming{"beta", TopicKind::Status, "{}", 10}, false, false), Put::Queued);
    EXPECT_EQ(queues.put(Incoming{"gamma", TopicKind::Status, "{}", 500}, false, false), Put::Refused)
        << "two stations known, neither quiet long enough to make room";
    EXPECT_EQ(queues.put(Incoming{"beta", TopicKind::Status, "{}", 900}, false, false), Put::Queued);
    while (queues.tryPop()) {
    }
    EXPECT_EQ(queues.put(Incoming{"gamma", TopicKind::Status, "{}", 1100}, false, false), Put::Queued)
        << "alpha, quiet for 1.1 s, made room";
    const auto tallies = queues.tallies();
    ASSERT_EQ(tallies.size(), 2u);
    EXPECT_EQ(tallies.count("alpha"), 0u);
    const StationQueueTotals t = queues.totals();
    EXPECT_EQ(t.refused, 1u);
    EXPECT_EQ(t.retained, 1u);
    EXPECT_EQ(t.oversized, 1u);
    EXPECT_EQ(t.dropped, 2u);
    EXPECT_EQ(t.forgotten, 1u);
}

} // namespace
} // namespace tarvo::mqtt
