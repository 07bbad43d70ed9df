#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "sources/journal_lines.h"
#include "store/coverage_cache.h"
#include "store/coverage_query.h"
#include "store/history_json.h"
#include "store/import.h"
#include "store/location.h"
#include "store/logbook.h"
#include "store/store.h"
#include "tests/store/store_files.h"
#include "utc/iso_time.h"

namespace tarvo::store {
namespace {

using namespace testing;

constexpr fanet::Address pilot{0x11, 0x2B5};
constexpr record::TimeMs noon = 1'796'817'600'000; // 2026-12-09T12:00:00Z

// Raw SQL on a file, as another program would run it.
class RawSql {
  public:
    explicit RawSql(const std::string& file) { EXPECT_EQ(sqlite3_open(file.c_str(), &db_), SQLITE_OK); }
    ~RawSql() { sqlite3_close(db_); }
    int exec(const std::string& sql) { return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr); }
    std::int64_t number(const std::string& sql)
    {
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql;
        EXPECT_EQ(sqlite3_step(statement), SQLITE_ROW) << sql;
        const std::int64_t value = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
        return value;
    }

  private:
    sqlite3* db_ = nullptr;
};

std::vector<ReceivedLine> someTraffic(const std::string& station = "ridge")
{
    return {
        {noon, station,
         nameLine(pilot, "Zu\xFC"
                         "rich")},
        {noon + 1000, station, trackingLine(pilot, 47.18, 8.52, 900, 30)},
        {noon + 2000, station, trackingLine(pilot, 47.19, 8.53, 950, 32)},
        {noon + 3000, station, groundLine(pilot, 47.2, 8.54, fanet::GroundState::Walking)},
        {noon + 4000, station, "#FNR OK"},
    };
}

std::vector<StoredPosition> positions(Store& store)
{
    std::vector<StoredPosition> all;
    std::string error;
    EXPECT_TRUE(store.forEachPosition(
        0, noon * 2, [&](const StoredPosition& p) { all.push_back(p); }, error))
        << error;
    return all;
}

TEST_F(StoreFiles, WritesRecordsAndDerivesPositionsAndNames)
{
    std::string error;
    auto store = Store::open(path("h.sqlite"), error);
    ASSERT_TRUE(store) << error;
    const WriteResult written = store->write(someTraffic());
    ASSERT_TRUE(written.ok) << written.error;
    EXPECT_EQ(written.stored, 5u);

    const auto all = positions(*store);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].src, pilot);
    EXPECT_EQ(all[0].station, "ridge");
    EXPECT_EQ(all[0].aircraft, fanet::AircraftType::Paraglider);
    EXPECT_TRUE(all[0].altitudeKnown);
    EXPECT_EQ(all[1].fix.alt_m, 950);
    EXPECT_NEAR(all[1].fix.speed_kmh, 32, 0.5);
    EXPECT_NEAR(all[1].fix.position.lat_deg, 47.19, 1e-4);
    EXPECT_FALSE(all[2].altitudeKnown);
    EXPECT_EQ(all[2].fix.ground, std::uint8_t{1});
    // The name's bytes as the radio sent them.
    EXPECT_EQ(store->names(error).at(pilot), "Zu\xFCrich");
    EXPECT_EQ(RawSql(path("h.sqlite"))
                  .number("SELECT count(*) FROM pragma_journal_mode WHERE journal_mode = 'wal'"),
              1);
}

TEST_F(StoreFiles, TheSameRecordTwiceIsStoredOnce)
{
    std::string error;
    auto store = Store::open(path("h.sqlite"), error);
    ASSERT_TRUE(store) << error;
    ASSERT_TRUE(store->write(someTraffic()).ok);
    auto again = someTraffic();
    // The same line at another time, or heard by another station, is another record.
    again.push_back({noon + 1001, "ridge", trackingLine(pilot, 47.18, 8.52, 900, 30)});
    again.push_back({noon + 1000, "valley", trackingLine(pilot, 47.18, 8.52, 900, 30)});
    const WriteResult second = store->write(again);
    ASSERT_TRUE(second.ok) << second.error;
    EXPECT_EQ(second.duplicates, 5u);
    EXPECT_EQ(second.stored, 2u);
    EXPECT_EQ(store->recordCount(error), 7u);
    EXPECT_EQ(positions(*store).size(), 5u); // the duplicates derived nothing
}

TEST_F(StoreFiles, ImportingAJournalTwiceStoresItOnce)
{
    // The lines are ASCII (a name travels as hex): JSON strings as they stand.
    std::string journal;
    for (const ReceivedLine& line : someTraffic(""))
        journal += R"({"time":")" + record::formatIsoTime(line.time) + R"(","line":")" + line.line + "\"}\n";
    journal += "{\"line\":\"#FNR OK\"}\n"; // no time: not stored
    journal += "not json\n";
    writeBytes(path("2026-12-09.jsonl"), journal);

    std::string error;
    auto store = Store::open(path("h.sqlite"), error);
    ASSERT_TRUE(store) << error;
    std::vector<std::string> reported;
    sources::BadLines bad([&](const std::string& message) { reported.push_back(message); });

    const ImportReport first = importJournals(*store, {dir_.string()}, "ridge", bad, 2);
    EXPECT_EQ(first.error, "");
    EXPECT_EQ(first.records, 6u);
    EXPECT_EQ(first.stored, 5u);
    EXPECT_EQ(first.untimed, 1u);
    EXPECT_EQ(bad.total(), 1u);

    const ImportReport second = importJournals(*store, {path("2026-12-09.jsonl")}, "ridge", bad);
    EXPECT_EQ(second.stored, 0u);
    EXPECT_EQ(second.duplicates, 5u);
    EXPECT_EQ(store->recordCount(error), 5u);
    EXPECT_EQ(store->names(error).at(pilot), "Zu\xFCrich");
}

TEST_F(StoreFiles, AnOlderSchemaIsBroughtUpToDateWithItsRecords)
{
    // A store of version 1: the records alone.
    {
        RawSql old(path("old.sqlite"));
        ASSERT_EQ(
            old.exec("CREATE TABLE schema_version(version INTEGER NOT NULL);"
                     "INSERT INTO schema_version VALUES(1);"
                     "CREATE TABLE records(time_ms INTEGER NOT NULL, station TEXT NOT NULL, line BLOB NOT "
                     "NULL, PRIMARY KEY(time_ms, station, line)) WITHOUT ROWID;"),
            SQLITE_OK);
        for (const ReceivedLine& line : someTraffic())
            ASSERT_EQ(old.exec("INSERT INTO records VALUES(" + std::to_string(line.time) +
                               ", 'ridge', CAST('" + line.line + "' AS BLOB))"),
                      SQLITE_OK);
    }
    std::string error;
    auto store = Store::open(path("old.sqlite"), error);
    ASSERT_TRUE(store) << error;
    EXPECT_EQ(RawSql(path("old.sqlite")).number("SELECT version FROM schema_version"), Store::schemaVersion);
    EXPECT_EQ(positions(*store).size(), 3u);
    EXPECT_EQ(store->names(error).count(pilot), 1u);
    // And its records still count as stored.
    EXPECT_EQ(store->write(someTraffic()).duplicates, 5u);
}

TEST_F(StoreFiles, FilesItCannotKeepAreRefusedAndLeftAsTheyWere)
{
    {
        RawSql newer(path("newer.sqlite"));
        ASSERT_EQ(newer.exec("CREATE TABLE schema_version(version INTEGER NOT NULL);"
                             "INSERT INTO schema_version VALUES(99); CREATE TABLE records(x);"),
                  SQLITE_OK);
        RawSql other(path("other.sqlite"));
        ASSERT_EQ(other.exec("CREATE TABLE contacts(name TEXT); INSERT INTO contacts VALUES('a');"),
                  SQLITE_OK);
    }
    writeBytes(path("junk.sqlite"), std::string(4096, 'x'));

    struct Case {
        const char* file;
        const char* says;
    } cases[] = {
        {"newer.sqlite", "schema version 99, newer than the 2 this tarvo-cli knows; it is left unchanged"},
        {"other.sqlite", "not a Tarvo store"},
        {"junk.sqlite", "not a database"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string before = readBytes(path(c.file));
        std::string error;
        EXPECT_FALSE(Store::open(path(c.file), error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_NE(error.find(path(c.file)), std::string::npos) << error;
        EXPECT_EQ(readBytes(path(c.file)), before);
        EXPECT_FALSE(fs::exists(path(c.file) + "-wal"));
    }
}

TEST_F(StoreFiles, ALockedStoreIsReportedAndTheBatchStoredOnceItIsFree)
{
    std::string error;
    auto store = Store::open(path("h.sqlite"), error, {.busyTimeout_ms = 0});
    ASSERT_TRUE(store) << error;
    RawSql other(path("h.sqlite"));
    ASSERT_EQ(other.exec("BEGIN IMMEDIATE"), SQLITE_OK);

    const auto batch = someTraffic();
    const WriteResult locked = store->write(batch);
    EXPECT_FALSE(locked.ok);
    EXPECT_NE(locked.error.find("locked"), std::string::npos) << locked.error;
    std::optional<std::uint64_t> removed = store->prune(noon, error);
    EXPECT_FALSE(removed);

    // An import says so too, and stores nothing.
    writeBytes(path("day.jsonl"), R"({"time":"2026-12-09T12:00:00.000Z","line":"#FNR OK"})"
                                  "\n");
    sources::BadLines bad([](const std::string&) {});
    const ImportReport import = importJournals(*store, {path("day.jsonl")}, "ridge", bad);
    EXPECT_NE(import.error.find("the store: database is locked"), std::string::npos) << import.error;
    EXPECT_EQ(import.stored, 0u);

    ASSERT_EQ(other.exec("COMMIT"), SQLITE_OK);
    const WriteResult later = store->write(batch);
    ASSERT_TRUE(later.ok) << later.error;
    EXPECT_EQ(later.stored, batch.size());
}

TEST_F(StoreFiles, AFullStoreStoresNothingOfTheBatchAndTakesItAfterPruning)
{
    std::string error;
    auto store = Store::open(path("h.sqlite"), error, {.maxSize_bytes = 256 * 1024});
    ASSERT_TRUE(store) << error;
    const auto batchAt = [](record::TimeMs start) {
        std::vector<ReceivedLine> batch;
        for (int i = 0; i < 500; ++i)
            batch.push_back({start + i * 1000, "ridge", trackingLine(pilot, 47.0 + i * 1e-4, 8.0, 900, 30)});
        return batch;
    };
    record::TimeMs start = noon;
    WriteResult written;
    std::uint64_t before = 0;
    for (int batches = 0; batches < 100 && (written = store->write(batchAt(start))).ok; ++batches) {
        before = store->recordCount(error).value_or(0);
        start += 500'000;
    }
    ASSERT_FALSE(written.ok) << "never full";
    EXPECT_NE(written.error.find("full"), std::string::npos) << written.error;
    EXPECT_EQ(store->recordCount(error), before); // none of the failed batch

    ASSERT_TRUE(store->prune(start, error)) << error;
    const WriteResult again = store->write(batchAt(start));
    ASSERT_TRUE(again.ok) << again.error;
    EXPECT_EQ(again.stored, 500u);
}

TEST_F(StoreFiles, KeepDaysRemovesOlderRecordsAndPositions)
{
    std::string error;
    auto store = Store::open(path("h.sqlite"), error);
    ASSERT_TRUE(store) << error;
    const record::TimeMs day = 86'400'000;
    ASSERT_TRUE(store
                    ->write(std::vector<ReceivedLine>{
                        {noon - 3 * day, "", trackingLine(pilot, 47.1, 8.5, 900, 30)},
                        {noon - 2 * day + 1, "", trackingLine(pilot, 47.2, 8.5, 900, 30)},
                        {noon, "", trackingLine(pilot, 47.3, 8.5, 900, 30)},
                    })
                    .ok);
    EXPECT_EQ(store->keepDays(noon, 2, error), 1u);
    EXPECT_EQ(store->recordCount(error), 2u);
    EXPECT_EQ(positions(*store).size(), 2u);
}

TEST_F(StoreFiles, LogbookOfADayFromTheStore)
{
    std::string error;
    auto store = Store::open(path("h.sqlite"), error);
    ASSERT_TRUE(store) << error;
    const fanet::Address other{0x08, 0x4C};
    const record::TimeMs midnight = noon - 12 * 3'600'000;
    std::vector<ReceivedLine> day{
        // The evening before: not in this day's logbook.
        {midnight - 60'000, "ridge", trackingLine(other, 47.0, 8.0, 1500, 40)},
        {noon - 5000, "ridge", nameLine(pilot, "Anna")},
    };
    // A flight heard by two stations, then walking home.
    for (int i = 0; i < 10; ++i) {
        const record::TimeMs time = noon + i * 20'000;
        const bool flying = i >= 2 && i < 6;
        const std::string line = flying
                                     ? trackingLine(pilot, 47.0 + 0.01 * i, 8.0, 1000 + 100 * i, 35)
                                     : groundLine(pilot, 47.0 + 0.01 * i, 8.0, fanet::GroundState::Walking);
        day.push_back({time, "ridge", line});
        day.push_back({time, "valley", line});
    }
    day.push_back({noon + 300'000, "ridge", trackingLine(other, 47.0, 8.0, 1500, 40)});
    ASSERT_TRUE(store->write(day).ok);

    const auto flights =
        logbook(*store, midnight, midnight + 86'400'000, record::Station{47.0, 8.0, {}}, error);
    ASSERT_TRUE(flights) << error;
    ASSERT_EQ(flights->size(), 2u);
    const LogbookFlight& first = (*flights)[0]; // 08:004C comes first
    EXPECT_EQ(first.address, other);
    EXPECT_FALSE(first.flight.takeoffSeen);
    EXPECT_EQ(first.fixes.size(), 1u);
    const LogbookFlight& anna = (*flights)[1];
    EXPECT_EQ(anna.name, "Anna");
    EXPECT_EQ(anna.aircraft, fanet::AircraftType::Paraglider);
    EXPECT_TRUE(anna.flight.takeoffSeen);
    EXPECT_TRUE(anna.flight.landingSeen);
    EXPECT_EQ(anna.flight.takeoff, noon + 40'000);
    EXPECT_EQ(anna.flight.landing, noon + 120'000);
    EXPECT_EQ(anna.fixes.size(), 5u); // each once, though two stations heard it
    EXPECT_EQ(anna.flight.maxAlt_m, 1500);
    EXPECT_NEAR(anna.flight.farthest_km.value_or(0), 6.67, 0.05);
}

TEST_F(StoreFiles, TwoFixesOfOneMillisecondGiveTheSameLogbookWhicheverCameFirst)
{
    const std::string north = trackingLine(pilot, 47.105, 8.0, 1500, 35);
    const std::string south = trackingLine(pilot, 47.095, 8.0, 1500, 35);
    std::vector<std::vector<ReceivedLine>> orders(2);
    for (int i = 0; i < 10; ++i)
        for (auto& lines : orders)
            lines.push_back(
                {noon + i * 20'000, "ridge", trackingLine(pilot, 47.0 + 0.02 * i, 8.0, 1000, 35)});
    orders[0].push_back({noon + 50'001, "ridge", north});
    orders[0].push_back({noon + 50'001, "ridge", south});
    orders[1].push_back({noon + 50'001, "ridge", south});
    orders[1].push_back({noon + 50'001, "ridge", north});
    std::vector<double> kept;
    for (std::size_t n = 0; n < orders.size(); ++n) {
        std::string error;
        auto store = Store::open(path(std::to_string(n) + ".sqlite"), error);
        ASSERT_TRUE(store) << error;
        ASSERT_TRUE(store->write(orders[n]).ok);
        const auto flights = logbook(*store, noon - 3'600'000, noon + 3'600'000, std::nullopt, error);
        ASSERT_TRUE(flights && flights->size() == 1) << error;
        for (const Fix& fix : flights->front().fixes)
            if (fix.time == noon + 50'001) kept.push_back(fix.position.lat_deg);
    }
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0], kept[1]);
    EXPECT_LT(kept[0], 47.1);
}

TEST_F(StoreFiles, CoverageOfOneStationFromTheStore)
{
    std::string error;
    auto store = Store::open(path("h.sqlite"), error);
    ASSERT_TRUE(store) << error;
    ASSERT_TRUE(store
                    ->write(std::vector<ReceivedLine>{
                        {noon - 1000, "ridge", trackingLine(pilot, 47.2, 8.0, 1200, 30)},
                        {noon - 900, "ridge", groundLine(pilot, 47.2, 8.0, fanet::GroundState::Walking)},
                        {noon - 800, "valley", trackingLine(pilot, 46.5, 8.0, 700, 30)},
                        {noon + 1000, "ridge", trackingLine(pilot, 47.9, 8.0, 3000, 30)}, // after `now`
                    })
                    .ok);
    const auto layers = stationCoverage(*store, "ridge", {47.0, 8.0, {}}, noon, error);
    ASSERT_TRUE(layers) << error;
    ASSERT_EQ(layers->lastDay().cells().size(), 1u);
    const Cell& cell = layers->lastDay().cells().begin()->second;
    EXPECT_EQ(cell.count, 2u);
    EXPECT_EQ(cell.lowestAlt_m, 1200); // the ground tracking frame has no altitude
    ASSERT_TRUE(layers->allTime().reach()[0]);
    EXPECT_NEAR(layers->allTime().reach()[0]->distance_km, 22.2, 0.1);
    EXPECT_FALSE(layers->allTime().reach()[36]); // only the valley heard the south
}

// What the map's all-time layer is kept from: read once, then only what is
// new, yet always what reading the whole history gives, a late batch too.
TEST_F(StoreFiles, CachedAllTimeCoverageIsTheWholeHistorys)
{
    std::string error;
    auto store = Store::open(path("c.sqlite"), error);
    ASSERT_TRUE(store) << error;
    const record::Station station{47.0, 8.0, {}};
    constexpr record::TimeMs minute = 60'000;
    CoverageCache cache("ridge", station);
    const auto write = [&](std::vector<ReceivedLine> lines) { ASSERT_TRUE(store->write(lines).ok); };
    const auto same = [&](record::TimeMs now) {
        CoverageCache fresh("ridge", station);
        ASSERT_TRUE(fresh.readAll(*store, now, error)) << error;
        const auto whole = fresh.allTime(*store, now, error);
        ASSERT_TRUE(whole) << error;
        const auto cached = cache.allTime(*store, now, error);
        ASSERT_TRUE(cached) << error;
        ASSERT_EQ(cached->cells().size(), whole->cells().size());
        for (const auto& [key, cell] : whole->cells()) {
            const auto it = cached->cells().find(key);
            ASSERT_NE(it, cached->cells().end());
            EXPECT_EQ(it->second.count, cell.count);
            EXPECT_EQ(it->second.lowestAlt_m, cell.lowestAlt_m);
        }
        for (int sector = 0; sector < sectorCount; ++sector)
            EXPECT_EQ(cached->reach()[sector].has_value(), whole->reach()[sector].has_value()) << sector;
    };
    write({{noon - 400 * 24 * 60 * minute, "ridge", trackingLine(pilot, 47.2, 8.0, 1200, 30)},
           {noon - 30 * minute, "ridge", trackingLine(pilot, 47.3, 8.0, 900, 30)},
           {noon - 20 * minute, "valley", trackingLine(pilot, 46.5, 8.0, 700, 30)}});
    // Nothing before its first full read, which goes a part at a time.
    EXPECT_FALSE(cache.allTime(*store, noon, error));
    EXPECT_TRUE(error.empty()) << error;
    int parts = 0;
    while (!cache.read(*store, noon, error)) {
        ASSERT_TRUE(error.empty()) << error;
        ++parts;
    }
    EXPECT_GT(parts, 50) << "a year and more, a week at a time";
    same(noon);
    EXPECT_EQ(cache.allTime(*store, noon, error)->cells().size(), 2u);
    // A batch stored a tick late (heard before the last answer) and one new.
    write({{noon - 5 * minute, "ridge", trackingLine(pilot, 47.3, 8.0, 800, 30)},
           {noon + minute, "ridge", trackingLine(pilot, 46.9, 8.1, 1000, 30)}});
    same(noon + 2 * minute);
    const auto later = cache.allTime(*store, noon + 2 * minute, error);
    EXPECT_EQ(later->cells().size(), 3u);
    EXPECT_TRUE(std::any_of(later->cells().begin(), later->cells().end(),
                            [](const auto& cell) { return cell.second.lowestAlt_m == 800; }));
    // Pruned: the next full read, hours on, shows it; until it is done the
    // old one serves.
    ASSERT_TRUE(store->prune(noon - 60 * minute, error)) << error;
    const record::TimeMs later2 = noon + 7 * 60 * minute;
    ASSERT_TRUE(cache.due(later2));
    EXPECT_FALSE(cache.read(*store, later2, error));
    EXPECT_EQ(cache.allTime(*store, later2, error)->cells().size(), 3u);
    ASSERT_TRUE(cache.readAll(*store, later2, error)) << error;
    EXPECT_FALSE(cache.due(later2));
    same(later2);
    EXPECT_EQ(cache.allTime(*store, later2, error)->cells().size(), 2u);
}

TEST(HistoryJson, PositionsAndNamesForTheReplay)
{
    const fanet::Address other{0x08, 0x4C};
    std::vector<StoredPosition> positions(2);
    positions[0].src = pilot;
    positions[0].aircraft = fanet::AircraftType::Glider;
    positions[0].altitudeKnown = true;
    positions[0].fix = {noon, {47.25, 8.5}, 1200, 40.5, -1.5, {}};
    positions[1].src = other; // ground tracking: no altitude, no aircraft
    positions[1].fix = {noon + 1, {47.0, 8.0}, 0, 0, 0, 2};
    const std::map<fanet::Address, std::string> names{
        {pilot, "<b>Anna\xE9</b>"}, {{0x01, 0x01}, "not in the period"}, {other, ""}};
    EXPECT_EQ(historyJson(noon, noon + 60'000, positions, names, noon + 2),
              R"({"from_ms":1796817600000,"to_ms":1796817660000,"next_ms":1796817600002,)"
              R"("names":{"11:02B5":"<b>Anna)"
              "\xC3\xA9"
              R"(</b>"},"positions":[)"
              R"([1796817600000,"11:02B5",47.25,8.5,1200,"glider",40.5,-1.5],)"
              R"([1796817600001,"08:004C",47,8,null,null,0,0]]})");
    EXPECT_EQ(historyJson(noon, noon + 1, {}, names, std::nullopt),
              R"({"from_ms":1796817600000,"to_ms":1796817600001,"next_ms":null,"names":{},"positions":[]})");
}

TEST(StoreLocation, APostgresqlUrlIsShownWithoutItsPassword)
{
    const struct {
        const char* location;
        bool postgres;
        const char* shown;
    } cases[] = {
        {"/var/lib/tarvo/store.sqlite", false, "/var/lib/tarvo/store.sqlite"},
        {"user:secret@host.sqlite", false, "user:secret@host.sqlite"}, // a file, named so
        {"postgresql://club:s3cret@127.0.0.1:5432/tarvo", true, "postgresql://club@127.0.0.1:5432/tarvo"},
        {"postgres://club:p%40ss@127.0.0.1/tarvo?sslmode=require", true,
         "postgres://club@127.0.0.1/tarvo?sslmode=require"},
        {"postgresql://club@127.0.0.1/tarvo?password=s3cret&sslmode=require", true,
         "postgresql://club@127.0.0.1/tarvo?sslmode=require"},
        {"postgresql://127.0.0.1/tarvo?sslmode=require&password=s3cret", true,
         "postgresql://127.0.0.1/tarvo?sslmode=require"},
        {"postgresql:///tarvo", true, "postgresql:///tarvo"},
        {"postgresql://club:a@b@127.0.0.1", true, "postgresql://club@127.0.0.1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isPostgresLocation(c.location), c.postgres) << c.location;
        EXPECT_EQ(shownLocation(c.location), c.shown) << c.location;
    }
}

TEST(StoreLocation, ADatabaseThatCannotBeReachedIsNamedWithoutItsPassword)
{
    // Port 1 on this machine: nothing listens (and no server is needed).
    const std::string url = "postgresql://club:s3cret@127.0.0.1:1/tarvo?connect_timeout=2";
    std::string error;
    EXPECT_FALSE(Store::open(url, error));
    EXPECT_EQ(error.rfind("postgresql://club@127.0.0.1:1/tarvo?connect_timeout=2: ", 0), 0u) << error;
    EXPECT_EQ(error.find("s3cret"), std::string::npos) << error;
#if TARVO_STORE_POSTGRESQL
    EXPECT_NE(error.find("127.0.0.1"), std::string::npos) << error;
#else
    EXPECT_NE(error.find("this build of tarvo-cli has no PostgreSQL"), std::string::npos) << error;
#endif
}

} // namespace
} // namespace tarvo::store
