// The one registry: parts report into it, and /api/status and /metrics are
// rendered from what it collects.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <string>
#include <vector>

#include "fanet/record.h"
#include "health/registry.h"

namespace tarvo::health {
namespace {

TEST(HealthRegistry, PartsReportInOrderAndTheRenderingsAgree)
{
    Registry registry("1.2.3", 1'000);
    std::vector<std::string> calls;
    std::uint64_t sent = 0;
    registry.add("input", [&](StationStatus& s) {
        calls.push_back("input");
        s.input = "/dev/ttyUSB0";
        s.inputState = "open";
        s.lines = 2;
    });
    registry.add("ogn", [&](StationStatus& s) {
        calls.push_back("ogn");
        StationStatus::Uplink u;
        u.state = "connected";
        u.sent = sent;
        s.uplink = u;
    });
    // Replaced where it stands: still before "ogn".
    registry.add("input", [&](StationStatus& s) {
        calls.push_back("input again");
        s.input = "/dev/ttyACM0";
        s.inputState = "closed";
        s.lines = 2;
    });
    EXPECT_EQ(registry.parts(), (std::vector<std::string>{"input", "ogn"}));

    fanet::Frame frame;
    frame.body = fanet::Tracking{};
    registry.consume({"#FNF x", 5'000, frame});
    registry.consume({"#FNR OK", 6'000, fanet::ReceiverReply{"FNR", {"OK"}}});
    sent = 7;
    const StationStatus& status = registry.collect(61'000);
    EXPECT_EQ(calls, (std::vector<std::string>{"input again", "ogn"}));
    EXPECT_EQ(&status, &registry.status());

    rapidjson::Document json;
    json.Parse(statusJson(status).c_str());
    ASSERT_TRUE(json.IsObject());
    EXPECT_STREQ(json["version"].GetString(), "1.2.3");
    EXPECT_EQ(json["uptime_s"].GetUint64(), 60u);
    EXPECT_STREQ(json["input"]["name"].GetString(), "/dev/ttyACM0");
    EXPECT_EQ(json["last_line"].GetInt64(), 6'000);
    EXPECT_EQ(json["records"]["tracking"].GetUint64(), 1u);
    EXPECT_EQ(json["records"]["reply"].GetUint64(), 1u);
    EXPECT_EQ(json["ogn"]["sent"].GetUint64(), 7u);

    const std::string metrics = statusMetrics(status);
    for (const char* line :
         {"tarvo_input_open 0\n", "tarvo_records_total{kind=\"tracking\"} 1\n",
          "tarvo_ogn_packets_sent_total 7\n", "tarvo_ogn_connected{state=\"connected\"} 1\n",
          "tarvo_start_time_seconds 1\n", "tarvo_lines_total 2\n"})
        EXPECT_NE(metrics.find(line), std::string::npos) << line;

    // Counts go on from collection to collection; a reporter's figures are
    // its latest.
    sent = 9;
    registry.consume({"#FNF x", 70'000, frame});
    EXPECT_NE(statusJson(registry.collect(71'000)).find("\"tracking\":2"), std::string::npos);
    EXPECT_NE(statusMetrics(registry.status()).find("tarvo_ogn_packets_sent_total 9\n"), std::string::npos);
}

// The store's figures only with a store: a station without one says what it
// always said.
TEST(HealthRegistry, TheStoreIsShownOnlyWithOne)
{
    StationStatus status;
    EXPECT_EQ(statusJson(status).find("\"store\""), std::string::npos);
    EXPECT_EQ(statusMetrics(status).find("tarvo_store_"), std::string::npos);

    status.store =
        StationStatus::Store{"/var/lib/tarvo/store.sqlite", 120, 3, 12, 40, 0, 2, "database is locked"};
    rapidjson::Document json;
    json.Parse(statusJson(status).c_str());
    ASSERT_TRUE(json.IsObject());
    const auto& store = json["store"];
    EXPECT_STREQ(store["file"].GetString(), "/var/lib/tarvo/store.sqlite");
    EXPECT_EQ(store["rows"].GetUint64(), 120u);
    EXPECT_EQ(store["duplicates"].GetUint64(), 3u);
    EXPECT_EQ(store["batches"].GetUint64(), 12u);
    EXPECT_EQ(store["waiting"].GetUint64(), 40u);
    EXPECT_EQ(store["failures"].GetUint64(), 2u);
    EXPECT_STREQ(store["last_error"].GetString(), "database is locked");
    const std::string metrics = statusMetrics(status);
    for (const char* line : {"tarvo_store_rows_total{file=\"/var/lib/tarvo/store.sqlite\"} 120\n",
                             "tarvo_store_waiting{file=\"/var/lib/tarvo/store.sqlite\"} 40\n",
                             "tarvo_store_failures_total{file=\"/var/lib/tarvo/store.sqlite\"} 2\n"})
        EXPECT_NE(metrics.find(line), std::string::npos) << line;

    status.store->lastError.clear();
    json.Parse(statusJson(status).c_str());
    EXPECT_TRUE(json["store"]["last_error"].IsNull());
}

} // namespace
} // namespace tarvo::health
