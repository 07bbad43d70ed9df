// Importing journals into the SQLite store, in records a second (the issue's
// goal: 100,000 or more). Each iteration imports the same journal into a
// new store file: records, their positions and names, in transactions of
// 8192 records. The journal is a station's day: tracking frames of 40
// aircraft, their names now and then, ground tracking and receiver replies.
// The logbook of that day and the station's coverage are then read from
// the store: the issue's goals are 50 ms and 200 ms for a busy season; a
// day of 200,000 records is the first step towards that measure.
// Files go to TARVO_BENCH_DIR (the build tree's disk), else the system's
// temporary folder.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "fanet/encode.h"
#include "fanet/record.h"
#include "sources/journal_lines.h"
#include "store/coverage_geojson.h"
#include "store/coverage_query.h"
#include "store/import.h"
#include "store/live_writer.h"
#include "store/logbook.h"
#include "store/store.h"
#include "tests/store/frame_lines.h"
#include "utc/iso_time.h"

namespace {

namespace fs = std::filesystem;
using namespace tarvo;
using store::testing::frameLine;

fs::path benchDir()
{
    const char* dir = std::getenv("TARVO_BENCH_DIR");
    return dir != nullptr ? fs::path(dir) : fs::temp_directory_path();
}

// A station's traffic: `records` receiver lines.
std::vector<std::string> trafficLines(int records)
{
    std::mt19937 random(29);
    auto pick = [&](unsigned n) { return static_cast<int>(random() % n); };
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(records));
    for (int i = 0; i < records; ++i) {
        const fanet::Address src{0x11, static_cast<std::uint16_t>(0x100 + pick(40))};
        std::string line;
        const int kind = pick(100);
        if (kind < 85) {
            fanet::TrackingFix fix;
            fix.latitude = 47.0 + pick(10000) * 1e-5;
            fix.longitude = 8.0 + pick(10000) * 1e-5;
            fix.aircraftType = fanet::AircraftType::Paraglider;
            fix.altitudeMetres = 500 + pick(2500);
            fix.speedKmh = pick(60);
            fix.climbMetresPerSecond = (pick(80) - 40) * 0.1;
            line = frameLine(src, fanet::frame_type::kTracking, fanet::encodeTracking(fix));
        } else if (kind < 90) {
            line = frameLine(src, fanet::frame_type::kName,
                             fanet::encodeName("Pilot " + std::to_string(src.device)));
        } else if (kind < 97) {
            line = frameLine(src, fanet::frame_type::kGroundTracking,
                             fanet::encodeGroundTracking(47.1, 8.1, fanet::GroundState::Walking));
        } else {
            line = "#FNR OK";
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

// A journal of `records` records, one every 50 ms from a day's noon.
std::string writeJournal(const fs::path& file, int records)
{
    std::ofstream out(file, std::ios::binary);
    const record::TimeMs start = 1'796'817'600'000;
    int i = 0;
    for (const std::string& line : trafficLines(records))
        out << R"({"time":")" << record::formatIsoTime(start + i++ * 50) << R"(","line":")" << line
            << "\"}\n";
    return file.string();
}

void importJournal(benchmark::State& state)
{
    const int records = static_cast<int>(state.range(0));
    const fs::path dir = benchDir() / "tarvo-store-bench";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string journal = writeJournal(dir / "2026-12-09.jsonl", records);
    sources::BadLines bad([](const std::string&) {});
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path file = dir / ("store-" + std::to_string(run++) + ".sqlite");
        std::string error;
        auto store = store::Store::open(file.string(), error);
        if (!store) {
            state.SkipWithError(error.c_str());
            break;
        }
        state.ResumeTiming();
        const store::ImportReport report = store::importJournals(*store, {journal}, "", bad);
        if (!report.error.empty() || report.stored != static_cast<std::uint64_t>(records)) {
            state.SkipWithError(("import: " + report.error).c_str());
            break;
        }
        state.PauseTiming();
        store.reset();
        fs::remove(file);
        fs::remove(file.string() + "-wal");
        fs::remove(file.string() + "-shm");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * records);
    fs::remove_all(dir);
}
BENCHMARK(importJournal)->Arg(200'000)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr record::TimeMs noon = 1'796'817'600'000;

// A store holding the generated day, made once.
class DayStore : public benchmark::Fixture {
  public:
    void SetUp(const benchmark::State&) override
    {
        if (store_) return;
        dir_ = benchDir() / "tarvo-store-bench-day";
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        const std::string journal = writeJournal(dir_ / "2026-12-09.jsonl", 200'000);
        std::string error;
        store_ = store::Store::open((dir_ / "day.sqlite").string(), error);
        sources::BadLines bad([](const std::string&) {});
        if (store_) store::importJournals(*store_, {journal}, "ridge", bad);
    }
    ~DayStore() override
    {
        store_.reset();
        if (!dir_.empty()) fs::remove_all(dir_);
    }

  protected:
    std::unique_ptr<store::Store> store_;
    fs::path dir_;
};

BENCHMARK_DEFINE_F(DayStore, logbookOfTheDay)(benchmark::State& state)
{
    std::size_t flights = 0;
    for (auto _ : state) {
        std::string error;
        const auto book = store::logbook(*store_, noon - 43'200'000, noon + 43'200'000,
                                         record::Station{47.05, 8.05, std::nullopt}, error);
        if (!book) {
            state.SkipWithError(error.c_str());
            break;
        }
        flights = book->size();
    }
    state.counters["flights"] = static_cast<double>(flights);
}
BENCHMARK_REGISTER_F(DayStore, logbookOfTheDay)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_DEFINE_F(DayStore, coverageGeoJson)(benchmark::State& state)
{
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string error;
        const auto layers = store::stationCoverage(
            *store_, "ridge", record::Station{47.05, 8.05, std::nullopt}, noon + 86'400'000, error);
        if (!layers) {
            state.SkipWithError(error.c_str());
            break;
        }
        bytes = store::coverageGeoJson(*layers).size();
    }
    state.counters["geojson_bytes"] = static_cast<double>(bytes);
}
BENCHMARK_REGISTER_F(DayStore, coverageGeoJson)->Unit(benchmark::kMillisecond)->UseRealTime();

// What a live station's store costs: the receive loop's consume() of each
// record and the writer's thread storing one batch per tick (100 ms), at
// the full line rate: 115200 bit/s of tracking lines (about 45 bytes each)
// is at most 256 records a second. One iteration is one second of that
// traffic; the counter core_percent is the process's CPU time for it (both
// threads), as a share of one core. The issue's goal: 1 % or less. The
// store is a SQLite file, or with TARVO_BENCH_POSTGRES=URL also that
// database (the client's CPU only: the server is another process).
void liveStore(benchmark::State& state, const std::string& location)
{
    constexpr int perSecond = 256, ticks = 10;
    const fs::path dir = benchDir() / "tarvo-store-bench-live";
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string error;
    auto opened = store::Store::open(location.empty() ? (dir / "live.sqlite").string() : location, error);
    if (!opened) {
        state.SkipWithError(error.c_str());
        return;
    }
    store::LiveWriter writer(std::move(opened), 200'000, 0);
    const std::vector<std::string> lines = trafficLines(perSecond);
    std::vector<fanet::Decoded> decoded;
    for (const std::string& line : lines)
        decoded.push_back(fanet::decodeLine(line));
    // Each run its own times, so that every record is new.
    record::TimeMs now = 1'796'817'600'000 + std::random_device()() % 1'000'000'000;
    std::uint64_t batches = 0;
    const std::clock_t cpuStart = std::clock();
    for (auto _ : state) {
        for (int tick = 0; tick < ticks; ++tick) {
            for (int i = tick * perSecond / ticks; i < (tick + 1) * perSecond / ticks; ++i) {
                const auto at = static_cast<std::size_t>(i);
                writer.consume(record::Record{lines[at], now + i * 1000 / perSecond, decoded[at], nullptr});
            }
            writer.tick(now + (tick + 1) * 100);
            // The next tick comes once this one's batch is in, as at the
            // real rate, where a tick lasts 100 ms.
            ++batches;
            while (writer.counts().batches < batches && writer.counts().failures == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        now += 1000;
    }
    const double cpu_s = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    writer.stop();
    const store::LiveWriterCounts counts = writer.counts();
    if (counts.failures > 0) state.SkipWithError(counts.lastError.c_str());
    state.SetItemsProcessed(state.iterations() * perSecond);
    state.counters["core_percent"] = 100.0 * cpu_s / static_cast<double>(state.iterations());
    fs::remove_all(dir);
}
BENCHMARK_CAPTURE(liveStore, sqlite, std::string())->Unit(benchmark::kMillisecond)->UseRealTime();

const bool postgresRegistered = [] {
    if (const char* url = std::getenv("TARVO_BENCH_POSTGRES"))
        benchmark::RegisterBenchmark("liveStore/postgres", liveStore, std::string(url))
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    return true;
}();

} // namespace

BENCHMARK_MAIN();
