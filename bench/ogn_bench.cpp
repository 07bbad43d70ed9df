// What the OGN uplink costs the receive loop per frame, against the ~4 ms a
// 46-byte tracking line takes on the 115200 bit/s serial line. Each benchmark
// reports "x_line": how many times faster than the line brings frames.
//
//   ogn/tracking_packet    formatting one tracking packet from the record's struct
//   ogn/forwarder          the receive loop's decision: filter, rate limit, format
//   ogn/uplink_consume     all the receive loop does: the above plus the push
//                          into the bounded queue (full here, so it also drops)

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "ogn/forwarder.h"
#include "ogn/packet.h"
#include "ogn/uplink.h"
#include "tests/utc/manual_clock.h"
#include "utc/clock.h"

namespace {

constexpr double lineSecondsPerFrame = 46.0 * 10.0 / 115200.0;

std::vector<tarvo::fanet::Decoded> frames()
{
    std::vector<tarvo::fanet::Decoded> out;
    for (std::uint16_t i = 0; i < 64; ++i) {
        tarvo::fanet::Tracking t;
        t.position = {45.8 + i * 0.001, 6.2 - i * 0.002};
        t.online = true;
        t.aircraft = static_cast<tarvo::fanet::AircraftType>(i % 8);
        t.alt_m = 1000 + i * 17;
        t.speed_kmh = 30 + i % 20;
        t.climb_ms = (i % 11) * 0.3 - 1.5;
        t.heading_deg = i * 5.625;
        tarvo::fanet::Frame frame;
        frame.src = {0x11, static_cast<std::uint16_t>(0x1000 + i)};
        frame.type = 1;
        frame.body = t;
        out.emplace_back(frame);
    }
    return out;
}

void report(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations());
    state.counters["x_line"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * lineSecondsPerFrame, benchmark::Counter::kIsRate);
}

void trackingPacket(benchmark::State& state)
{
    const auto all = frames();
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& frame = std::get<tarvo::fanet::Frame>(all[i++ % all.size()]);
        std::string packet =
            tarvo::ogn::trackingPacket("TARVO1", frame.src, std::get<tarvo::fanet::Tracking>(frame.body),
                                       1765640000000 + static_cast<long long>(i));
        benchmark::DoNotOptimize(packet);
    }
    report(state);
}
BENCHMARK(trackingPacket)->Name("ogn/tracking_packet");

void forwarder(benchmark::State& state)
{
    const auto all = frames();
    tarvo::ogn::Forwarder forwarder("TARVO1", 5000);
    std::string packet;
    long long time = 1765640000000;
    for (auto _ : state) {
        // A frame every 4 ms: most positions are rate-limited, as at full rate.
        time += 4;
        const tarvo::record::Record record{"", time, all[static_cast<std::size_t>(time / 4) % all.size()]};
        benchmark::DoNotOptimize(forwarder.consider(record, time, packet));
    }
    report(state);
}
BENCHMARK(forwarder)->Name("ogn/forwarder");

void uplinkConsume(benchmark::State& state)
{
    const auto all = frames();
    tarvo::record::ManualClock clock;
    tarvo::ogn::UplinkSettings settings;
    settings.callsign = "TARVO1";
    settings.positionIntervalMs = 0; // every frame becomes a packet
    // Never started: nothing takes packets out, so the queue stays full and
    // every push also drops the oldest, the receive loop's worst case.
    tarvo::ogn::Uplink uplink(
        settings, clock, [](std::string_view) {}, false);
    long long time = 1765640000000;
    for (auto _ : state) {
        time += 4;
        uplink.consume({"", time, all[static_cast<std::size_t>(time / 4) % all.size()]});
    }
    report(state);
}
BENCHMARK(uplinkConsume)->Name("ogn/uplink_consume");

} // namespace

BENCHMARK_MAIN();
