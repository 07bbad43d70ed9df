// Importing journals into the SQLite store, in records a second (the issue's
// goal: 100,000 or more). Each iteration imports the same journal into a
// new store file: records, their positions and names, in transactions of
// 8192 records. The journal is a station's day: tracking frames of 40
// aircraft, their names now and then, ground tracking and receiver replies.
// Files go to TARVO_BENCH_DIR (the build tree's disk), else the system's
// temporary folder.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "fanet/encode.h"
#include "record/iso_time.h"
#include "sources/journal_lines.h"
#include "store/import.h"
#include "store/store.h"

namespace {

namespace fs = std::filesystem;
using namespace tarvo;

fs::path benchDir()
{
    const char* dir = std::getenv("TARVO_BENCH_DIR");
    return dir != nullptr ? fs::path(dir) : fs::temp_directory_path();
}

std::string frameLine(fanet::Address src, std::uint8_t type, const std::vector<std::uint8_t>& payload)
{
    fanet::FrameFields fields;
    fields.src = src;
    fields.type = type;
    std::string line = fanet::encodeFrameLine(fields, payload);
    line.pop_back();
    return line;
}

// A journal of `records` records, one every 50 ms from a day's noon.
std::string writeJournal(const fs::path& file, int records)
{
    std::mt19937 random(29);
    auto pick = [&](unsigned n) { return static_cast<int>(random() % n); };
    std::ofstream out(file, std::ios::binary);
    const record::TimeMs start = 1'796'817'600'000;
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
        out << R"({"time":")" << record::formatIsoTime(start + i * 50) << R"(","line":")" << line << "\"}\n";
    }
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

} // namespace

BENCHMARK_MAIN();
