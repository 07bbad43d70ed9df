#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <string>

#include "health/station_status.h"
#include "http/status_text.h"

namespace tarvo::http {
namespace {

using health::countRecord;
using health::StationStatus;
using health::statusJson;
using health::statusMetrics;

// A port or journal name is the user's and may hold anything: it must not
// break either format. Counting goes by the record's kind.
TEST(StationStatus, NamesAreEscapedAndRecordsCountedByKind)
{
    StationStatus status;
    status.version = "1.2.3";
    status.input = "/dev/tty\"x\\y\nz\xe9";
    status.inputState = "open";
    status.journal = "j\"\n.jsonl";
    status.journalBytes = 10;

    const fanet::Decoded reply = fanet::ReceiverReply{"FNR", {"OK"}};
    fanet::Error error;
    error.kind = fanet::ErrorKind::Length;
    const fanet::Decoded bad = error;
    countRecord(status, {"#FNR OK", 1000, reply});
    countRecord(status, {"#FNR OK", 2000, reply});
    countRecord(status, {"#FNF x", 3000, bad});
    EXPECT_EQ(status.records, (std::map<std::string, std::uint64_t>{{"reply", 2}, {"error", 1}}));
    EXPECT_EQ(status.errors, (std::map<std::string, std::uint64_t>{{"length", 1}}));
    EXPECT_EQ(status.lastLineMs, 3000);

    rapidjson::Document json;
    const std::string text = statusJson(status);
    ASSERT_FALSE(json.Parse(text.c_str()).HasParseError()) << text;
    EXPECT_STREQ(json["input"]["name"].GetString(), "/dev/tty\"x\\y\nz\xc3\xa9");
    EXPECT_EQ(json["records"]["reply"].GetUint64(), 2u);

    const std::string metrics = statusMetrics(status);
    EXPECT_NE(metrics.find(R"(input="/dev/tty\"x\\y\nz)"
                           "\xc3\xa9"
                           R"(",state="open"} 1)"),
              std::string::npos)
        << metrics;
    EXPECT_NE(metrics.find(R"(tarvo_journal_bytes{file="j\"\n.jsonl"} 10)"), std::string::npos) << metrics;
    EXPECT_NE(metrics.find("tarvo_errors_total{kind=\"length\"} 1\n"), std::string::npos) << metrics;
    EXPECT_NE(metrics.find("tarvo_last_line_time_seconds 3\n"), std::string::npos) << metrics;
    // Every line is a comment or NAME[{LABELS}] VALUE: no line broken by a name.
    std::size_t start = 0;
    while (start < metrics.size()) {
        const std::size_t end = metrics.find('\n', start);
        const std::string line = metrics.substr(start, end - start);
        EXPECT_TRUE(line.rfind("# ", 0) == 0 || line.rfind("tarvo_", 0) == 0) << line;
        start = end + 1;
    }
}

// A merge's stations, each with what became of its messages, in both forms.
TEST(StationStatus, AMergeShowsEachStationsCounts)
{
    StationStatus status;
    EXPECT_NE(statusJson(status).find("\"merge\":null"), std::string::npos) << "not a merge";
    StationStatus::Merge merge;
    merge.refused = 7;
    merge.stations = {{"alpha", 10, 0, 0, 0, 0, 0}, {"flood", 5000, 4000, 1, 2, 3, 4}};
    status.merge = merge;

    rapidjson::Document json;
    const std::string text = statusJson(status);
    ASSERT_FALSE(json.Parse(text.c_str()).HasParseError()) << text;
    EXPECT_EQ(json["merge"]["refused"].GetUint64(), 7u);
    EXPECT_EQ(json["merge"]["stations"]["alpha"]["messages"].GetUint64(), 10u);
    const auto& flood = json["merge"]["stations"]["flood"];
    EXPECT_EQ(flood["dropped"].GetUint64(), 4000u);
    EXPECT_EQ(flood["retained"].GetUint64(), 1u);
    EXPECT_EQ(flood["oversized"].GetUint64(), 2u);
    EXPECT_EQ(flood["bad_records"].GetUint64(), 3u);
    EXPECT_EQ(flood["bad_statuses"].GetUint64(), 4u);

    const std::string metrics = statusMetrics(status);
    for (const char* line :
         {"tarvo_merge_refused_total 7\n", "tarvo_merge_station_dropped_total{station=\"flood\"} 4000\n",
          "tarvo_merge_station_dropped_total{station=\"alpha\"} 0\n",
          "tarvo_merge_station_bad_statuses_total{station=\"flood\"} 4\n"})
        EXPECT_NE(metrics.find(line), std::string::npos) << line << metrics;
}

// The flight apps' feeds show only when one is on (the object of a station
// without them is as it was), each with its figures, and gpsd with --gpsd.
TEST(StationStatus, FlightFeedsShowEachFeedsClientsAndSentences)
{
    StationStatus status;
    const std::string without = statusJson(status);
    EXPECT_EQ(without.find("flight_apps"), std::string::npos);
    EXPECT_EQ(statusMetrics(status).find("flight_feed"), std::string::npos);

    status.flightFeeds = {{"nmea", 2, 5, 1, 3, 1200, 90000, 0}, {"gdl90", 0, 0, 0, 0, 40, 3000, 6}};
    rapidjson::Document json;
    std::string text = statusJson(status);
    ASSERT_FALSE(json.Parse(text.c_str()).HasParseError()) << text;
    // The members before it unchanged: the new object comes last.
    EXPECT_EQ(text.substr(0, without.size() - 1), without.substr(0, without.size() - 1));
    const auto& nmea = json["flight_apps"]["nmea"];
    EXPECT_EQ(nmea["clients"].GetUint64(), 2u);
    EXPECT_EQ(nmea["connections"].GetUint64(), 5u);
    EXPECT_EQ(nmea["refused"].GetUint64(), 1u);
    EXPECT_EQ(nmea["dropped_clients"].GetUint64(), 3u);
    EXPECT_EQ(nmea["sent"].GetUint64(), 1200u);
    EXPECT_EQ(nmea["bytes"].GetUint64(), 90000u);
    EXPECT_EQ(json["flight_apps"]["gdl90"]["send_errors"].GetUint64(), 6u);
    EXPECT_TRUE(json["flight_apps"]["gpsd"].IsNull());

    status.gpsd = StationStatus::Gpsd{true, true, 2, 77};
    text = statusJson(status);
    ASSERT_FALSE(json.Parse(text.c_str()).HasParseError()) << text;
    EXPECT_TRUE(json["flight_apps"]["gpsd"]["fix"].GetBool());
    EXPECT_EQ(json["flight_apps"]["gpsd"]["reports"].GetUint64(), 77u);

    const std::string metrics = statusMetrics(status);
    for (const char* line :
         {"tarvo_flight_feed_clients{feed=\"nmea\"} 2\n", "tarvo_flight_feed_sent_total{feed=\"gdl90\"} 40\n",
          "tarvo_flight_feed_dropped_clients_total{feed=\"nmea\"} 3\n",
          "tarvo_flight_feed_send_errors_total{feed=\"gdl90\"} 6\n", "tarvo_gpsd_fix 1\n",
          "tarvo_gpsd_reports_total 77\n"})
        EXPECT_NE(metrics.find(line), std::string::npos) << line << metrics;
}

// The weather gateway's routes: absent without one (the status says what it
// always said), each route's counts in both forms otherwise; a service's
// answer is its own words and must break neither format.
TEST(StationStatus, WeatherRoutesShowTheirCounts)
{
    StationStatus status;
    EXPECT_EQ(statusJson(status).find("\"weather\""), std::string::npos);
    EXPECT_EQ(statusMetrics(status).find("tarvo_weather"), std::string::npos);
    StationStatus::WeatherRoute route;
    route.station = "11:1FE3";
    route.service = "windy";
    route.stationId = "f07f453a";
    route.lastMeasured = 1'765'000'000'000;
    route.lastAnswer = "HTTP 401 \"bad\"\nkey\x1b[2J";
    route.sent = 3;
    route.refused = 2;
    route.withheld = 5;
    status.weather = {route};

    rapidjson::Document json;
    const std::string text = statusJson(status);
    ASSERT_FALSE(json.Parse(text.c_str()).HasParseError()) << text;
    const auto& w = json["weather"][0];
    EXPECT_STREQ(w["station"].GetString(), "11:1FE3");
    EXPECT_EQ(w["last_measured_ms"].GetInt64(), 1'765'000'000'000);
    EXPECT_TRUE(w["last_sent_ms"].IsNull());
    EXPECT_STREQ(w["last_answer"].GetString(), route.lastAnswer.c_str());
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << "a terminal control raw in the JSON";
    EXPECT_EQ(w["refused"].GetUint64(), 2u);

    const std::string metrics = statusMetrics(status);
    for (const char* line : {"tarvo_weather_sent_total{station=\"11:1FE3\",service=\"windy\"} 3\n",
                             "tarvo_weather_withheld_total{station=\"11:1FE3\",service=\"windy\"} 5\n",
                             "tarvo_weather_failed_total{station=\"11:1FE3\",service=\"windy\"} 0\n"})
        EXPECT_NE(metrics.find(line), std::string::npos) << line << metrics;
}

// Lines the station could not write are errors where a keeper looks, and
// counted in the metrics for both files; none is shown while all is well.
TEST(StationStatus, LinesNotWrittenShowAmongTheErrors)
{
    StationStatus status;
    status.errors["length"] = 1;
    status.files["journal"] = {3, 7};
    status.files["log"] = {0, 0};
    rapidjson::Document json;
    const std::string text = statusJson(status);
    ASSERT_FALSE(json.Parse(text.c_str()).HasParseError()) << text;
    EXPECT_EQ(json["errors"]["journal_waiting"].GetUint64(), 3u);
    EXPECT_EQ(json["errors"]["journal_lost"].GetUint64(), 7u);
    EXPECT_EQ(json["errors"]["length"].GetUint64(), 1u);
    EXPECT_FALSE(json["errors"].HasMember("log_waiting"));
    EXPECT_FALSE(json["errors"].HasMember("log_lost"));
    const std::string metrics = statusMetrics(status);
    for (const char* sample :
         {"tarvo_unwritten_lines{file=\"journal\"} 3\n", "tarvo_lost_lines_total{file=\"journal\"} 7\n",
          "tarvo_unwritten_lines{file=\"log\"} 0\n", "tarvo_lost_lines_total{file=\"log\"} 0\n"})
        EXPECT_NE(metrics.find(sample), std::string::npos) << sample << metrics;
    EXPECT_EQ(metrics.find("kind=\"journal"), std::string::npos) << "undecodable lines stay apart";
}

// `tarvo-cli status`: the figures as lines, nothing from a name that could
// steer the terminal, a warning when the status is old, nothing from what
// is no status.
TEST(StationStatus, TextForTheTerminal)
{
    StationStatus status;
    status.version = "1.2.3";
    status.startedMs = 1'000;
    status.nowMs = 61'000;
    status.input = "/dev/tty\x1b[2J";
    status.inputState = "closed";
    status.lines = 5;
    status.records["reply"] = 5;
    status.files["journal"] = {0, 2};
    const std::string json = statusJson(status);

    const auto text = statusText(json, 62'000, 5'000);
    ASSERT_TRUE(text);
    for (const char* line :
         {"station    tarvo-cli 1.2.3, started 1970-01-01T00:00:01.000Z, up 1 min 0 s, as of 1 s ago\n",
          "receiver   /dev/tty?[2J: closed; gone 0 times, opened again after silence 0 times\n",
          "last line  none yet\n", "lines      5; records: reply 5\n", "errors     journal_lost 2\n",
          "journal    none\n"})
        EXPECT_NE(text->find(line), std::string::npos) << line << *text;
    EXPECT_EQ(text->find("warning"), std::string::npos) << *text;

    const auto old = statusText(json, 61'000 + 6'000, 5'000);
    ASSERT_TRUE(old);
    EXPECT_EQ(old->rfind("warning: this status is 6 s old", 0), 0u) << *old;
    for (const char* notStatus : {"", "{}", "[1]", "{\"input\":{}}", "not json"})
        EXPECT_FALSE(statusText(notStatus, 0, 5'000)) << notStatus;
}

} // namespace
} // namespace tarvo::http
