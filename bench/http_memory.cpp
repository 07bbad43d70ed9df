// Resident memory of the live map under a stream client that has stopped
// reading. The map's feed holds 4,000 senders (tracking and names), so each
// snapshot event is megabytes; records flow and a snapshot is published at
// every 500 ms of record time, as on a receive loop, only faster. First
// without a stream client, then with one that asked for the stream and
// never reads. Prints the snapshot's size and the process's resident memory
// (VmRSS, Linux) along the way; exits 1 when the stuck client costs more than
// the budget.
//
// usage: http_memory [ROUNDS] [SENDERS]   (defaults 240: two minutes of
//        snapshots, and 4000)

#include <asio.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "http/map_feed.h"
#include "http/server.h"
#include "tests/traffic/records.h"

namespace {

using namespace tarvo;
using namespace tarvo::traffic::testing;

constexpr double budgetMb = 64;

double residentMb()
{
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word)
        if (word == "VmRSS:") {
            double kib = 0;
            status >> kib;
            return kib / 1024;
        }
    return 0;
}

struct Feeder {
    traffic::TrafficState& state;
    http::MapFeed& feed;
    int senders;
    std::mt19937 random{7};
    record::TimeMs time = t0;

    void give(const fanet::Address& from, fanet::Body body)
    {
        fanet::Frame frame;
        frame.src = from;
        frame.body = std::move(body);
        const fanet::Decoded decoded{std::move(frame)};
        const record::Record record{"#FNF 1,1,1,0,1,B,0AD84279D2070010000000", time, decoded};
        // As the pipeline does: the state first, then the map.
        state.consume(record);
        feed.consume(record);
    }

    fanet::Address sender(int i) const
    {
        return addr(static_cast<std::uint8_t>(1 + i % 200), static_cast<std::uint16_t>(i));
    }

    void fill()
    {
        std::uniform_real_distribution<double> offset(-0.3, 0.3);
        for (int i = 0; i < senders; ++i) {
            give(sender(i), tracking(45.8 + offset(random), 6.2 + offset(random)));
            give(sender(i), name("Pilot number " + std::to_string(i)));
        }
    }

    // Half a second of a busy receiver (five records), then the tick that
    // publishes.
    void round()
    {
        std::uniform_int_distribution<int> pick(0, senders - 1);
        std::uniform_real_distribution<double> offset(-0.3, 0.3);
        for (int i = 0; i < 5; ++i) {
            time += 100;
            give(sender(pick(random)), tracking(45.8 + offset(random), 6.2 + offset(random)));
        }
        state.tick(time);
        feed.tick(time);
    }
};

// The size of one snapshot event, as a reading client gets it.
std::size_t snapshotEventSize(http::Server& server, Feeder& feeder)
{
    asio::io_context io;
    asio::ip::tcp::socket client(io);
    client.connect({asio::ip::make_address("127.0.0.1"), server.port()});
    asio::write(client, asio::buffer("GET /api/stream HTTP/1.1\r\nHost: 127.0.0.1:" +
                                     std::to_string(server.port()) + "\r\n\r\n"));
    std::string got;
    asio::read_until(client, asio::dynamic_buffer(got), "retry: 2000\n\n");
    feeder.round();
    const std::size_t start = asio::read_until(client, asio::dynamic_buffer(got), "event: snapshot\n") - 16;
    got.erase(0, start);
    return asio::read_until(client, asio::dynamic_buffer(got), std::string("}\n\n"));
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 240;
    const int senders = argc > 2 ? std::atoi(argv[2]) : 4000;

    http::Server server;
    http::ServerOptions options;
    options.port = 0;
    int dropped = 0;
    options.notice = [&dropped](const std::string&) { ++dropped; };
    std::string error;
    if (!server.start(options, error)) {
        std::fprintf(stderr, "http_memory: %s\n", error.c_str());
        return 2;
    }
    traffic::Options trafficOptions;
    trafficOptions.station = record::Station{45.8, 6.2, std::nullopt};
    traffic::TrafficState state(trafficOptions);
    http::MapFeed feed(server, state);
    Feeder feeder{state, feed, senders};
    feeder.fill();
    feed.publish();

    const std::size_t eventSize = snapshotEventSize(server, feeder);
    while (server.stats().streamClients != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const double filled = residentMb();
    double quietPeak = filled;
    for (int i = 0; i < rounds; ++i) {
        feeder.round();
        quietPeak = std::max(quietPeak, residentMb());
    }

    // The client: a small window, asks for the stream, never reads.
    asio::io_context io;
    asio::ip::tcp::socket stuck(io);
    stuck.open(asio::ip::tcp::v4());
    stuck.set_option(asio::socket_base::receive_buffer_size(4096));
    stuck.connect({asio::ip::make_address("127.0.0.1"), server.port()});
    const std::string request =
        "GET /api/stream HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n\r\n";
    asio::write(stuck, asio::buffer(request));
    while (server.stats().streamClients == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    const double before = residentMb();
    double peak = before;
    std::printf("http_memory: %d senders, snapshot events of %.2f MB; %d snapshots with a stream client that "
                "never reads\n",
                senders, static_cast<double>(eventSize) / 1e6, rounds);
    std::printf("  resident (MiB) every %d snapshots:", std::max(rounds / 8, 1));
    for (int i = 0; i < rounds; ++i) {
        feeder.round();
        const double now = residentMb();
        peak = std::max(peak, now);
        if (i % std::max(rounds / 8, 1) == 0) std::printf(" %.0f", now);
    }
    std::printf("\n");
    const auto stats = server.stats();
    const double growth = peak - quietPeak;
    std::printf("  after filling the state: %.0f MiB; peak without a stream client: %.0f MiB\n", filled,
                quietPeak);
    std::printf(
        "  peak with the stuck client: %.0f MiB (%+.0f MiB), now queued for it: %.1f MiB, dropped: %d\n",
        peak, growth, static_cast<double>(stats.queuedBytes) / 1048576.0, dropped);
    std::printf("  budget %.0f MiB: %s\n", budgetMb, growth <= budgetMb ? "within" : "OVER");
    return growth <= budgetMb ? 0 : 1;
}
