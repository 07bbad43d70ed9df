// Cost of one record in the traffic state, the consumer that every table and
// map redraw reads from: it runs on the receive loop for every frame.
//
//   TrafficState/consume/N    a mixed stream (tracking mostly, names, ground
//                             tracking, weather, thermals, messages) from N
//                             senders, with a station for distances
//   TrafficState/tick/N       ageing with N entries, as every 100 ms
//   TableLayout/24x120/N      building a screen of the table, as once a second
//
// Records are decoded beforehand: only the state's work is timed.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "terminal/table_layout.h"
#include "tests/traffic/records.h"
#include "traffic/traffic_state.h"

namespace {

using namespace tarvo;
using namespace tarvo::traffic::testing;

std::vector<fanet::Decoded> stream(int senders, std::size_t count)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pick(0, senders - 1);
    std::uniform_real_distribution<double> offset(-0.3, 0.3);
    std::uniform_int_distribution<int> kind(0, 99);
    std::vector<fanet::Decoded> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        fanet::Frame frame;
        const int sender = pick(random);
        frame.src = addr(static_cast<std::uint8_t>(1 + sender % 200), static_cast<std::uint16_t>(sender));
        const int k = kind(random);
        const double lat = 45.8 + offset(random);
        const double lon = 6.2 + offset(random);
        if (k < 75)
            frame.body = tracking(lat, lon);
        else if (k < 83)
            frame.body = name("Pilot " + std::to_string(sender));
        else if (k < 90)
            frame.body = ground(lat, lon, static_cast<std::uint8_t>(k % 10));
        else if (k < 95)
            frame.body = weather(lat, lon, 4.5);
        else if (k < 98)
            frame.body = thermal(lat, lon);
        else
            frame.body = message("Landing at the usual field");
        out.emplace_back(std::move(frame));
    }
    return out;
}

traffic::Options options()
{
    traffic::Options o;
    o.station = record::Station{45.8, 6.2, std::nullopt};
    return o;
}

void consume(benchmark::State& bench)
{
    const auto records = stream(static_cast<int>(bench.range(0)), 4096);
    traffic::TrafficState state(options());
    record::TimeMs time = t0;
    std::size_t i = 0;
    for (auto _ : bench) {
        state.consume(record::Record{"#FNF", time, records[i]});
        time += 10;
        i = (i + 1) % records.size();
    }
    bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(consume)->Name("TrafficState/consume")->Arg(10)->Arg(100)->Arg(1000);

void tick(benchmark::State& bench)
{
    const auto records = stream(static_cast<int>(bench.range(0)), 8192);
    traffic::Options o = options();
    // Nothing gets old enough to go: every tick walks over all entries.
    o.aircraftTtlMs = o.stationTtlMs = o.thermalTtlMs = std::int64_t{1} << 50;
    traffic::TrafficState state(o);
    record::TimeMs time = t0;
    for (const auto& record : records)
        state.consume(record::Record{"#FNF", time, record});
    for (auto _ : bench) {
        time += 100;
        state.tick(time);
    }
    bench.counters["entries"] = static_cast<double>(state.entries().size());
}
BENCHMARK(tick)->Name("TrafficState/tick")->Arg(100)->Arg(1000);

void layout(benchmark::State& bench)
{
    const auto records = stream(static_cast<int>(bench.range(0)), 8192);
    traffic::TrafficState state(options());
    for (const auto& record : records)
        state.consume(record::Record{"#FNF", t0, record});
    for (auto _ : bench)
        benchmark::DoNotOptimize(terminal::layoutTable(state, 24, 120));
}
BENCHMARK(layout)->Name("TableLayout/24x120")->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
