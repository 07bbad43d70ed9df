// The map's history routes against a real store: what each answers, its
// refusals, and /api/history's bound with the rest given from next_ms.

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <future>
#include <string>
#include <vector>

#include "http/request.h"
#include "run/map_history.h"
#include "store/store.h"
#include "tests/store/store_files.h"

namespace tarvo::run {
namespace {

using store::testing::StoreFiles;
using store::testing::trackingLine;

constexpr record::TimeMs noon = 1'796'817'600'000; // 2026-12-09T12:00:00Z
constexpr fanet::Address pilot{0x11, 0x2B5};

rapidjson::Document parse(const std::string& text)
{
    rapidjson::Document document;
    document.Parse(text.c_str(), text.size());
    return document;
}

http::HistoryAnswer ask(MapHistory& history, const std::string& path, const std::string& query)
{
    http::Request request;
    request.method = "GET";
    request.path = path;
    request.query = query;
    auto answer = std::make_shared<std::promise<http::HistoryAnswer>>();
    history.handler()(request, [answer](http::HistoryAnswer a) { answer->set_value(std::move(a)); });
    return answer->get_future().get();
}

class MapHistoryTest : public StoreFiles {
  protected:
    std::unique_ptr<MapHistory> open(std::optional<record::Station> station)
    {
        LiveOptions options;
        options.storePath = path("h.sqlite");
        options.station = station;
        std::string error;
        auto history = makeMapHistory(options, error);
        EXPECT_TRUE(history) << error;
        return history;
    }
};

TEST_F(MapHistoryTest, RefusesWhatDoesNotParseAndNeedsAPositionForCoverage)
{
    LiveOptions none;
    std::string error;
    EXPECT_EQ(makeMapHistory(none, error), nullptr) << "no store, no history";
    EXPECT_TRUE(error.empty());

    auto history = open(record::Station{47.0, 8.0, {}});
    struct Case {
        const char* path;
        const char* query;
        int status;
    };
    const Case cases[] = {
        {"/api/logbook", "date=2026-12-09", 200},
        {"/api/logbook", "date=2026-13-01", 400},
        {"/api/logbook", "date=09.12.2026", 400},
        {"/api/logbook", "date=", 400},
        {"/api/coverage", "period=24h", 200},
        {"/api/coverage", "period=week", 400},
        {"/api/history", "from=1&to=2", 200},
        {"/api/history", "from=2026-12-09T10:00:00Z&to=2026-12-09T11:00:00Z", 200},
        {"/api/history", "from=2&to=2", 400},
        {"/api/history", "from=0&to=86400001", 400}, // more than a day
        {"/api/history", "from=x&to=2", 400},
        {"/api/history", "to=2", 400},
    };
    for (const Case& c : cases) {
        const http::HistoryAnswer answer = ask(*history, c.path, c.query);
        EXPECT_EQ(answer.status, c.status) << c.path << "?" << c.query << ": " << answer.body;
        EXPECT_FALSE(parse(answer.body).HasParseError()) << answer.body;
    }
    auto blind = open(std::nullopt);
    EXPECT_EQ(ask(*blind, "/api/coverage", "").status, 404);
}

TEST_F(MapHistoryTest, HistoryIsBoundedAndGivesTheRestFromNext)
{
    {
        std::string error;
        auto store = store::Store::open(path("h.sqlite"), error);
        ASSERT_TRUE(store) << error;
        std::vector<store::ReceivedLine> lines;
        for (int i = 0; i < 20'100; ++i)
            lines.push_back({noon + i * 100, "", trackingLine(pilot, 47.0 + i * 1e-5, 8.0, 1000, 30)});
        ASSERT_TRUE(store->write(lines).ok);
    }
    auto history = open(record::Station{47.0, 8.0, {}});
    const std::string to = std::to_string(noon + 3'600'000);
    const auto first =
        parse(ask(*history, "/api/history", "from=" + std::to_string(noon) + "&to=" + to).body);
    ASSERT_TRUE(first.IsObject());
    ASSERT_EQ(first["positions"].Size(), 20'000u);
    ASSERT_TRUE(first["next_ms"].IsInt64());
    const std::int64_t next = first["next_ms"].GetInt64();
    EXPECT_EQ(next, noon + 20'000 * 100) << "the first position left out";
    const auto rest = parse(ask(*history, "/api/history", "from=" + std::to_string(next) + "&to=" + to).body);
    ASSERT_TRUE(rest.IsObject());
    EXPECT_EQ(rest["positions"].Size(), 100u);
    EXPECT_TRUE(rest["next_ms"].IsNull());
    EXPECT_TRUE(rest["names"].IsObject());

    // All time comes once its full read is done: asked until then.
    http::HistoryAnswer all;
    for (int i = 0; i < 10'000; ++i) {
        all = ask(*history, "/api/coverage", "period=all");
        if (all.status != 503) break;
    }
    EXPECT_EQ(all.status, 200) << all.body;
    EXPECT_NE(all.body.find(R"({"layer":"cells","period":"all","count":)"), std::string::npos)
        << all.body.substr(0, 300);
}

} // namespace
} // namespace tarvo::run
