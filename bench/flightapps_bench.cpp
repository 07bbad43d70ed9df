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
//   flightapps/line_to_socket/N  with N aircraft in the sky, a received line
//                                to its $PFLAA read by an app over TCP,
//                                when the second's burst is due as it comes:
//                                the traffic state, the feed's burst, the
//                                server's thread and the socket. Reports
//                                p50_us and p99_us. A line otherwise waits
//                                for the next burst, 0 to 1 s, by design.

#include <benchmark/benchmark.h>

#include <asio.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fanet/encode.h"
#include "flightapps/burst.h"
#include "flightapps/flight_feed.h"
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

    std::int64_t n = 0;
    for (auto _ : bench) {
        // Within the carry limit throughout, however many iterations run:
        // past it every aircraft would be dropped and the rest be free.
        const record::TimeMs now = t0 + 10 * (n++ % 1000);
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

void lineToSocket(benchmark::State& bench)
{
    const auto others = static_cast<std::uint16_t>(bench.range(0) - 1);
    traffic::TrafficState state;
    std::vector<std::string> otherLines;
    std::vector<fanet::Decoded> otherFrames;
    for (std::uint16_t i = 0; i < others; ++i) {
        otherLines.push_back(trackingLine(i, 45.7 + (i % 20) * 0.01, 6.1 + (i / 20) * 0.013));
        otherFrames.push_back(fanet::decodeLine(otherLines.back()));
    }
    // The one measured is the farthest, so its $PFLAA is the burst's last.
    const std::string line = trackingLine(0x7FFF, 46.05, 6.2);
    char wanted[16];
    std::snprintf(wanted, sizeof wanted, ",2,11%04X,", 0x7FFF);

    flightapps::TcpFeed server;
    std::string error;
    if (!server.start({}, error)) {
        bench.SkipWithError(error.c_str());
        return;
    }
    flightapps::FlightFeedOutputs outputs;
    outputs.nmea = [&server](std::shared_ptr<const std::string> bytes, std::size_t units) {
        server.publish(std::move(bytes), units);
    };
    flightapps::FlightFeed feed(state, std::move(outputs));
    feed.setOwnPosition(station);

    asio::io_context io;
    asio::ip::tcp::socket app(io);
    app.connect({asio::ip::make_address("127.0.0.1"), server.port()});
    app.set_option(asio::ip::tcp::no_delay(true));
    while (server.counters().clients < 1)
        std::this_thread::yield();

    using Clock = std::chrono::steady_clock;
    std::vector<double> micros;
    std::string received;
    std::vector<char> chunk(64 * 1024);
    record::TimeMs now = t0;
    for (auto _ : bench) {
        now += 1000; // each line comes as a burst is due
        // The others were heard within the second, before it.
        for (std::size_t i = 0; i < otherLines.size(); ++i)
            state.consume(record::Record{otherLines[i], now - 500, otherFrames[i]});
        const auto start = Clock::now();
        const fanet::Decoded decoded = fanet::decodeLine(line);
        const record::Record record{line, now, decoded};
        state.consume(record);
        feed.consume(record);
        feed.tick(now);
        // Read until the aircraft's whole sentence has come.
        received.clear();
        for (;;) {
            asio::error_code ec;
            const std::size_t n = app.read_some(asio::buffer(chunk), ec);
            if (ec) {
                bench.SkipWithError(ec.message().c_str());
                return;
            }
            received.append(chunk.data(), n);
            const auto at = received.find(wanted);
            if (at != std::string::npos && received.find("\r\n", at) != std::string::npos) break;
        }
        const std::chrono::duration<double> took = Clock::now() - start;
        bench.SetIterationTime(took.count());
        micros.push_back(took.count() * 1e6);
    }
    std::sort(micros.begin(), micros.end());
    const auto at = [&micros](double share) {
        return micros[std::min(micros.size() - 1,
                               static_cast<std::size_t>(share * static_cast<double>(micros.size())))];
    };
    if (!micros.empty()) {
        bench.counters["p50_us"] = at(0.50);
        bench.counters["p99_us"] = at(0.99);
    }
    bench.counters["dropped"] = static_cast<double>(server.counters().dropped);
}
BENCHMARK(lineToSocket)->Name("flightapps/line_to_socket")->Arg(1)->Arg(300)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
