// The store in a real PostgreSQL server, started for the test by
// with_postgres.sh, which hands its URL in TARVO_TEST_POSTGRES.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "sources/journal_lines.h"
#include "store/coverage_geojson.h"
#include "store/coverage_query.h"
#include "store/import.h"
#include "store/location.h"
#include "store/logbook.h"
#include "store/pg_conn.h"
#include "store/store.h"
#include "tests/store/store_files.h"
#include "utc/iso_time.h"

namespace tarvo::store {
namespace {

using namespace testing;

constexpr fanet::Address pilot{0x11, 0x2B5};
constexpr fanet::Address other{0x08, 0x4C};
constexpr record::TimeMs noon = 1'796'817'600'000; // 2026-12-09T12:00:00Z
constexpr record::TimeMs midnight = noon - 12 * 3'600'000;

// A database of the test's own on the test's server, made afresh.
class PgStore : public StoreFiles {
  protected:
    void SetUp() override
    {
        StoreFiles::SetUp();
        const char* base = std::getenv("TARVO_TEST_POSTGRES");
        ASSERT_NE(base, nullptr) << "run through tests/store/with_postgres.sh";
        base_ = base;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        name_ = "t_" + std::string(info->name()).substr(0, 40);
        for (char& c : name_)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        url_ = base_.substr(0, base_.rfind('/') + 1) + name_;
        std::string error;
        ASSERT_TRUE(admin_.connect(base_, error)) << error;
        ASSERT_TRUE(admin_.command("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)", error)) << error;
        ASSERT_TRUE(admin_.command("CREATE DATABASE " + name_, error)) << error;
    }
    void TearDown() override
    {
        std::string error;
        EXPECT_TRUE(admin_.command("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)", error)) << error;
        StoreFiles::TearDown();
    }

    std::unique_ptr<Store> open()
    {
        std::string error;
        auto store = Store::open(url_, error);
        EXPECT_TRUE(store) << error;
        return store;
    }

    // Raw SQL in the test's database, as another program would run it.
    std::int64_t number(const std::string& sql)
    {
        PgConnection raw;
        std::string error;
        std::int64_t value = -1;
        EXPECT_TRUE(raw.connect(url_, error)) << error;
        EXPECT_TRUE(raw.run(sql, {}, error, [&](const PgRow& row) { value = row.integer(0); })) << error;
        return value;
    }
    void command(const std::string& sql)
    {
        PgConnection raw;
        std::string error;
        ASSERT_TRUE(raw.connect(url_, error)) << error;
        ASSERT_TRUE(raw.command(sql, error)) << error;
    }

    // The lines as a journal: ASCII lines, so JSON strings as they stand.
    std::string journal(const std::vector<ReceivedLine>& lines)
    {
        std::string text;
        for (const ReceivedLine& line : lines)
            text += R"({"time":")" + record::formatIsoTime(line.time) + R"(","line":")" + line.line + "\"}\n";
        writeBytes(path("day.jsonl"), text);
        return path("day.jsonl");
    }

    ImportReport import(Store& store, const std::string& file, const std::string& station)
    {
        sources::BadLines bad([](const std::string& message) { ADD_FAILURE() << message; });
        return importJournals(store, {file}, station, bad, 7);
    }

    std::string base_, name_, url_;
    PgConnection admin_;
};

// Two aircraft's day: one flight each, names, walking before and after.
std::vector<ReceivedLine> flyingDay()
{
    std::vector<ReceivedLine> day{{noon - 5000, "", nameLine(pilot, "Anna")},
                                  {noon - 4000, "", nameLine(other, "Ben")},
                                  {midnight - 60'000, "", trackingLine(other, 47.0, 8.0, 1500, 40)}};
    for (int i = 0; i < 120; ++i) {
        const record::TimeMs time = noon + i * 5'000;
        const bool flying = i >= 10 && i < 100;
        day.push_back({time, "",
                       flying ? trackingLine(pilot, 47.0 + 0.002 * i, 8.0 + 0.001 * i, 1000 + 7 * i, 35, 1.5)
                              : groundLine(pilot, 47.0 + 0.002 * i, 8.0, fanet::GroundState::Walking)});
        if (i % 3 == 0)
            day.push_back(
                {time + 1, "", trackingLine(other, 46.9 - 0.003 * i, 7.9 + 0.004 * i, 2000 - 3 * i, 48)});
    }
    day.push_back({noon + 900'000, "", "#FNR OK"});
    return day;
}

TEST_F(PgStore, TheSchemaIsMadeAndAnOlderOneBroughtUpToDateANewerOneRefusedUntouched)
{
    {
        auto store = open();
        ASSERT_TRUE(store);
        ASSERT_TRUE(store->write(flyingDay()).ok);
    }
    EXPECT_EQ(number("SELECT version FROM schema_version"), Store::schemaVersion);
    const std::int64_t positions = number("SELECT count(*) FROM positions");
    EXPECT_GT(positions, 100);

    // Version 1 held the records alone: opening derives the rest from them.
    command("DROP TABLE positions; DROP TABLE names; UPDATE schema_version SET version = 1");
    {
        auto store = open();
        ASSERT_TRUE(store);
        std::string error;
        EXPECT_EQ(store->names(error).at(other), "Ben");
    }
    EXPECT_EQ(number("SELECT count(*) FROM positions"), positions);

    // A newer schema: refused, said so without the password, left as it was.
    command("UPDATE schema_version SET version = 99");
    std::string error;
    EXPECT_FALSE(Store::open(url_, error));
    EXPECT_NE(error.find("schema version 99, newer than the 2"), std::string::npos) << error;
    EXPECT_NE(error.find(shownLocation(url_)), std::string::npos) << error;
    EXPECT_EQ(error.find(url_), std::string::npos) << "the password shown: " << error;
    EXPECT_EQ(number("SELECT version FROM schema_version"), 99);
    EXPECT_EQ(number("SELECT count(*) FROM positions"), positions);

    // A database of something else.
    command("DROP TABLE schema_version, records, positions, names; CREATE TABLE other(x INTEGER)");
    EXPECT_FALSE(Store::open(url_, error));
    EXPECT_NE(error.find("not a Tarvo store"), std::string::npos) << error;
    EXPECT_EQ(number("SELECT count(*) FROM pg_tables WHERE schemaname = 'public'"), 1);
}

TEST_F(PgStore, ImportingTwiceStoresNothingTwiceAndKeepDaysRemovesOlderRows)
{
    auto store = open();
    ASSERT_TRUE(store);
    const std::string file = journal(flyingDay());
    const ImportReport first = import(*store, file, "ridge");
    EXPECT_EQ(first.error, "");
    EXPECT_EQ(first.stored, flyingDay().size());
    const ImportReport second = import(*store, file, "ridge");
    EXPECT_EQ(second.stored, 0u);
    EXPECT_EQ(second.duplicates, flyingDay().size());
    // Another station's copy is its own record.
    EXPECT_EQ(import(*store, file, "valley").stored, flyingDay().size());

    // Raw bytes kept as they are: a station id and a name that are not
    // UTF-8, and a line longer than an index entry may be.
    const std::string longLine = "#FNF 1,2,3,4,5," + std::string(5000, 'A');
    const std::vector<ReceivedLine> odd{{noon + 10, "st\xFF\x01", nameLine(pilot, "Z\xFCrich")},
                                        {noon + 20, "ridge", longLine}};
    std::vector<ReceivedLine> twice = odd;
    twice.push_back(odd[1]); // the same record twice in one batch: once
    const WriteResult once = store->write(twice);
    EXPECT_TRUE(once.ok) << once.error;
    EXPECT_EQ(once.stored, 2u);
    EXPECT_EQ(once.duplicates, 1u);
    const WriteResult again = store->write(odd);
    EXPECT_TRUE(again.ok) << again.error;
    EXPECT_EQ(again.duplicates, 2u);
    std::string error;
    EXPECT_EQ(store->names(error).at(pilot), "Z\xFCrich");
    EXPECT_EQ(store->recordCount(error), 2 * flyingDay().size() + 2);

    // Two days on, keeping one: the evening before goes, the day stays.
    const auto removed = store->keepDays(noon + 86'400'000 - 600'000, 1, error);
    ASSERT_TRUE(removed) << error;
    EXPECT_EQ(*removed, 2u); // that evening's record, heard by two stations
    std::size_t evening = 0;
    ASSERT_TRUE(store->forEachPosition(
        0, midnight, [&](const StoredPosition&) { ++evening; }, error));
    EXPECT_EQ(evening, 0u);
}

std::string exact(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%a", value);
    return text;
}

// Everything the queries give, as text to compare: doubles to the bit.
std::string logbookText(Store& store, std::string& error)
{
    const auto flights =
        logbook(store, midnight, midnight + 86'400'000, record::Station{47.0, 8.0, {}}, error);
    if (!flights) return "failed: " + error;
    std::string text;
    for (const LogbookFlight& f : *flights) {
        text += std::to_string(addressKey(f.address)) + " " + f.name + " " +
                std::to_string(static_cast<int>(f.aircraft)) + " " + std::to_string(f.flight.takeoff) + " " +
                std::to_string(f.flight.landing) + " " + std::to_string(f.flight.maxAlt_m) + " " +
                exact(f.flight.farthest_km.value_or(-1)) + "\n";
        for (const Fix& fix : f.fixes)
            text += std::to_string(fix.time) + " " + exact(fix.position.lat_deg) + " " +
                    exact(fix.position.lon_deg) + " " + std::to_string(fix.alt_m) + " " +
                    exact(fix.speed_kmh) + " " + exact(fix.climb_ms) + "\n";
    }
    return text;
}

TEST_F(PgStore, AnswersAsSqliteDoesForTheSameJournal)
{
    const std::string file = journal(flyingDay());
    std::string error;
    auto sqlite = Store::open(path("h.sqlite"), error);
    ASSERT_TRUE(sqlite) << error;
    auto pg = open();
    ASSERT_TRUE(pg);
    EXPECT_EQ(import(*sqlite, file, "ridge").stored, import(*pg, file, "ridge").stored);

    EXPECT_EQ(pg->recordCount(error), sqlite->recordCount(error));
    EXPECT_EQ(pg->names(error), sqlite->names(error));
    const std::string fromSqlite = logbookText(*sqlite, error);
    EXPECT_NE(fromSqlite.find(" Anna "), std::string::npos) << fromSqlite;
    EXPECT_EQ(logbookText(*pg, error), fromSqlite);

    const auto sqliteCoverage = stationCoverage(*sqlite, "ridge", {47.0, 8.0, {}}, noon + 3'600'000, error);
    const auto pgCoverage = stationCoverage(*pg, "ridge", {47.0, 8.0, {}}, noon + 3'600'000, error);
    ASSERT_TRUE(sqliteCoverage && pgCoverage) << error;
    const std::string geoJson = coverageGeoJson(*sqliteCoverage);
    EXPECT_NE(geoJson.find("\"outline\""), std::string::npos) << geoJson;
    EXPECT_EQ(coverageGeoJson(*pgCoverage), geoJson);
}

TEST_F(PgStore, AServerThatRefusesSaysWhyWithoutThePassword)
{
    const std::string wrong = "postgresql://tarvo:not-the-password@" + base_.substr(base_.find('@') + 1);
    std::string error;
    EXPECT_FALSE(Store::open(wrong, error));
    EXPECT_NE(error.find("password authentication failed"), std::string::npos) << error;
    EXPECT_EQ(error.find("not-the-password"), std::string::npos) << error;
    EXPECT_EQ(error.rfind(shownLocation(wrong) + ": ", 0), 0u) << error;
}

} // namespace
} // namespace tarvo::store
