// What the flight apps' feeds cost.
//
//   flightapps/line_to_pflaa     a received tracking line to the bytes of its
//                                $PFLAA: decoding, the traffic state, the
//                                target's placing and the second's sentences
//                                (own position, status, one target)
//   flightapps/second_300_to_10  one second of a busy sky: 300 aircraft placed,
//                                their NMEA and GDL90 built, the NMEA queued
//                                for 10 connected apps that read it; reports
//                                "core_pct", the share of one core this takes
//                                at once a second

#include <benchmark/benchmark.h>

#include <asio.hpp>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fanet/encode.h"
#include "flightapps/burst.h"
#include "flightapps/targets.h"
#include "flightapps/tcp_feed.h"
#include "traffic/traffic_state.h"

namespace {

using namespace tarvo;

constexpr record::TimeMs t0 = 1'800'000'000'000;
const flightapps::OwnPosition station{45.8, 6.2, 1000.0, 0.0, std::nullopt, std::nullopt, false};

std::string trackingLine(std::uint16_t device, double lat, double lon)
{
    fanet::FrameFields fields;
    fields.src = {0x11, device};
    fields.type = fanet::frame_type::kTracking;
    fanet::TrackingFix fix;
    fix.latitude = lat;
    fix.longitude = lon;
    fix.aircraftType = fanet::AircraftType::Paraglider;
    fix.altitudeMetres = 1800;
    fix.speedKmh = 35;
    fix.climbMetresPerSecond = 1.5;
    fix.headingDegrees = 90;
    std::string line = fanet::encodeFrameLine(fields, fanet::encodeTracking(fix));
    line.pop_back(); // the LF: records hold the line without it
    return line;
}

void consume(traffic::TrafficState& state, const std::string& line, record::TimeMs time)
{
    const fanet::Decoded decoded = fanet::decodeLine(line);
    state.consume(record::Record{line, time, decoded});
}

void lineToPflaa(benchmark::State& bench)
{
    const std::string line = trackingLine(0x2B5, 45.81, 6.21);
    traffic::TrafficState state;
    record::TimeMs now = t0;
    for (auto _ : bench) {
        now += 1000;
        consume(state, line, now);
        const auto targets = flightapps::targetsAt(state, station, now);
        std::string bytes = flightapps::nmeaBurst(station, targets, now);
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(lineToPflaa)->Name("flightapps/line_to_pflaa");

void second300To10(benchmark::State& bench)
{
    traffic::TrafficState state;
    for (std::uint16_t i = 0; i < 300; ++i)
        consume(state, trackingLine(i, 45.7 + (i % 20) * 0.01, 6.1 + (i / 20) * 0.013), t0);

    flightapps::TcpFeed feed;
    std::string error;
    // Room for every burst: the benchmark publishes hundreds of seconds'
    // worth each second, and an app dropped would make the rest cheaper.
    flightapps::TcpFeedOptions options;
    options.queueBytes = std::size_t{1} << 30;
    options.queueChunks = 1'000'000;
    if (!feed.start(options, error)) {
        bench.SkipWithError(error.c_str());
        return;
    }
    // Ten apps that read everything, on a thread of their own.
    asio::io_context io;
    std::vector<std::unique_ptr<asio::ip::tcp::socket>> apps;
    for (int i = 0; i < 10; ++i) {
        auto socket = std::make_unique<asio::ip::tcp::socket>(io);
        socket->connect({asio::ip::make_address("127.0.0.1"), feed.port()});
        socket->non_blocking(true);
        apps.push_back(std::move(socket));
    }
    while (feed.counters().clients < 10)
        std::this_thread::yield();
    std::atomic<bool> done{false};
    std::thread reader([&] {
        std::vector<char> chunk(64 * 1024);
        while (!done) {
            for (auto& app : apps) {
                asio::error_code ec;
                app->read_some(asio::buffer(chunk), ec);
            }
            std::this_thread::yield();
        }
    });

    record::TimeMs now = t0;
    for (auto _ : bench) {
        now += 10; // within the carry limit throughout
        const auto targets = flightapps::targetsAt(state, station, now);
        auto nmea = std::make_shared<const std::string>(flightapps::nmeaBurst(station, targets, now));
        const auto datagrams = flightapps::gdl90Burst(station, targets, now);
        benchmark::DoNotOptimize(datagrams);
        feed.publish(std::move(nmea), targets.size() + 3);
    }
    bench.counters["core_pct"] =
        benchmark::Counter(static_cast<double>(bench.iterations()) / 100.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    bench.counters["dropped"] = static_cast<double>(feed.counters().dropped);
    done = true;
    reader.join();
}
BENCHMARK(second300To10)->Name("flightapps/second_300_to_10")->UseRealTime();

} // namespace

BENCHMARK_MAIN();
