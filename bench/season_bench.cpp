// A season of a busy site, the history's goals: the day's logbook in 50 ms
// or less, the map's coverage layer in 200 ms or less. Six months (182 days
// from 1 April) of the simulator's flights: 20 aircraft a day out of 120
// pilots, flying from 09:00-12:00 to 17:00 over the simulator's site with
// its thermals, glides, landings and relaunches, each heard every 10 s
// (about 40,000 positions a day, 7.5 million in all), with their names. The
// store is written once through Store::write and kept in the build tree
// (season.sqlite; TARVO_SEASON_STORE names another file), so that a rerun
// measures at once.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fanet/encode.h"
#include "sim/flight_model.h"
#include "sim/random.h"
#include "store/coverage_cache.h"
#include "store/coverage_geojson.h"
#include "store/coverage_query.h"
#include "store/history_json.h"
#include "store/logbook.h"
#include "store/store.h"
#include "tests/store/frame_lines.h"

namespace {

namespace fs = std::filesystem;
using namespace tarvo;
using store::testing::frameLine;

constexpr record::TimeMs dayMs = 86'400'000;
constexpr record::TimeMs seasonStart = 1'775'001'600'000; // 2026-04-01T00:00:00Z
constexpr int seasonDays = 182;
constexpr int aircraftPerDay = 20;
constexpr int pilots = 120;
constexpr int heardEvery_s = 10;
// The station: beside the simulator's landing field.
const record::Station station{45.78, 6.22, std::nullopt};
// Which day is measured: a summer day in the middle of the season.
constexpr int measuredDay = 100;

std::string seasonFile()
{
    const char* file = std::getenv("TARVO_SEASON_STORE");
    return file != nullptr ? std::string(file) : std::string(TARVO_BENCH_BUILD_DIR) + "/season.sqlite";
}

// One day's lines, in time order within each aircraft; Store::write takes
// them in any order.
void generateDay(int day, sim::Random& random, std::vector<store::ReceivedLine>& out)
{
    const sim::Site site;
    const sim::Wind wind{random.between(-3, 3), random.between(-3, 3)};
    const record::TimeMs midnight = seasonStart + day * dayMs;
    for (int a = 0; a < aircraftPerDay; ++a) {
        const fanet::Address src{0x11, static_cast<std::uint16_t>(0x1000 + random.below(pilots))};
        const auto type =
            random.chance(0.8) ? fanet::AircraftType::Paraglider : fanet::AircraftType::Hangglider;
        sim::FlightModel flight(site, type, random);
        const int start_s = 9 * 3600 + static_cast<int>(random.below(3 * 3600));
        out.push_back({midnight + start_s * 1000LL - 1000, "",
                       frameLine(src, fanet::frame_type::kName,
                                 fanet::encodeName("Pilot " + std::to_string(src.device)))});
        for (int s = start_s; s < 17 * 3600; ++s) {
            flight.step(wind, random);
            if ((s - start_s) % heardEvery_s != 0) continue;
            out.push_back(
                {midnight + s * 1000LL + a, "",
                 frameLine(src, fanet::frame_type::kTracking, fanet::encodeTracking(flight.fix()))});
        }
    }
}

// The season's store: made once, then opened as it is.
store::Store& seasonStore()
{
    static std::unique_ptr<store::Store> store;
    if (store) return *store;
    const std::string file = seasonFile();
    const std::string done = file + ".done";
    std::string error;
    if (!fs::exists(done)) {
        fs::remove(file);
        fs::remove(file + "-wal");
        fs::remove(file + "-shm");
        store = store::Store::open(file, error);
        if (!store) throw std::runtime_error(error);
        sim::Random random(29);
        std::vector<store::ReceivedLine> lines;
        for (int day = 0; day < seasonDays; ++day) {
            lines.clear();
            generateDay(day, random, lines);
            const store::WriteResult result = store->write(lines);
            if (!result.ok) throw std::runtime_error(result.error);
        }
        std::ofstream(done) << "made by season_bench\n";
        return *store;
    }
    store = store::Store::open(file, error);
    if (!store) throw std::runtime_error(error);
    return *store;
}

void logbookOfADay(benchmark::State& state)
{
    store::Store& store = seasonStore();
    const record::TimeMs from = seasonStart + measuredDay * dayMs;
    std::size_t flights = 0, bytes = 0;
    for (auto _ : state) {
        std::string error;
        const auto book = store::logbook(store, from, from + dayMs, station, error);
        if (!book) {
            state.SkipWithError(error.c_str());
            break;
        }
        flights = book->size();
        bytes = store::logbookJson(*book, "2026-07-10").size();
    }
    state.counters["flights"] = static_cast<double>(flights);
    state.counters["json_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(logbookOfADay)->Unit(benchmark::kMillisecond)->UseRealTime();

// The map's 24-hour layer at the end of the measured day.
void coverageLastDay(benchmark::State& state)
{
    store::Store& store = seasonStore();
    const record::TimeMs now = seasonStart + (measuredDay + 1) * dayMs;
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string error;
        const auto coverage = store::stationCoverage(store, "", station, now - dayMs, now, error);
        if (!coverage) {
            state.SkipWithError(error.c_str());
            break;
        }
        bytes = store::coverageGeoJson(*coverage, "24h").size();
    }
    state.counters["geojson_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(coverageLastDay)->Unit(benchmark::kMillisecond)->UseRealTime();

// The map's all-time layer as it is served: the cache read once, then each
// answer a minute later than the one before.
void coverageAllTime(benchmark::State& state)
{
    store::Store& store = seasonStore();
    const record::TimeMs end = seasonStart + seasonDays * dayMs;
    store::CoverageCache cache("", station);
    std::string error;
    record::TimeMs now = end - 12 * 3600'000;
    if (!cache.readAll(store, now, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        now += 60'000;
        const auto coverage = cache.allTime(store, now, error);
        if (!coverage) {
            state.SkipWithError(error.c_str());
            break;
        }
        bytes = store::coverageGeoJson(*coverage, "all").size();
    }
    state.counters["geojson_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(coverageAllTime)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same layer read in full: what the first answer, and one an hour, costs.
void coverageAllTimeFirstRead(benchmark::State& state)
{
    store::Store& store = seasonStore();
    const record::TimeMs now = seasonStart + seasonDays * dayMs;
    std::size_t cells = 0;
    for (auto _ : state) {
        store::CoverageCache cache("", station);
        std::string error;
        const auto coverage =
            cache.readAll(store, now, error) ? cache.allTime(store, now, error) : std::nullopt;
        if (!coverage) {
            state.SkipWithError(error.c_str());
            break;
        }
        cells = coverage->cells().size();
    }
    state.counters["cells"] = static_cast<double>(cells);
}
BENCHMARK(coverageAllTimeFirstRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

BENCHMARK_MAIN();
