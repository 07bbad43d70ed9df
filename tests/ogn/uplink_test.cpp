// The uplink against a stand-in APRS-IS server in the test, on 127.0.0.1:
// packets that outlived an outage, and a stop that ends every wait (a
// connect that hangs, a server that never reads, a long pause).
#include <gtest/gtest.h>

#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read_until.hpp>
#include <asio/write.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ogn/uplink.h"

namespace tarvo::ogn {
namespace {

using asio::ip::tcp;
using namespace std::chrono_literals;

// How long a test waits for something that should happen at once.
constexpr auto patience = 20s;

class TestClock final : public record::Clock {
  public:
    explicit TestClock(record::TimeMs start) : now_(start) {}
    record::TimeMs now() const override { return now_; }
    void advance(record::TimeMs by) { now_ += by; }

  private:
    std::atomic<record::TimeMs> now_;
};

// Lines from any thread; a test waits for one that contains a text.
class Lines {
  public:
    void add(std::string line)
    {
        {
            std::lock_guard lock(mutex_);
            lines_.push_back(std::move(line));
        }
        changed_.notify_all();
    }
    bool await(const std::string& part, std::size_t count = 1)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, patience, [&] { return countLocked(part) >= count; });
    }
    std::size_t count(const std::string& part)
    {
        std::lock_guard lock(mutex_);
        return countLocked(part);
    }
    std::string all()
    {
        std::lock_guard lock(mutex_);
        std::string out;
        for (const auto& line : lines_)
            out += line + "\n";
        return out;
    }

  private:
    std::size_t countLocked(const std::string& part) const
    {
        std::size_t n = 0;
        for (const auto& line : lines_)
            n += line.find(part) != std::string::npos;
        return n;
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
};

// One connection at a time, served on a thread: the login is answered once
// the test opens the gate; then every line is recorded, or, when deaf,
// nothing more is read at all.
class StandInServer {
  public:
    explicit StandInServer(bool deaf = false) : deaf_(deaf), acceptor_(io_)
    {
        acceptor_.open(tcp::v4());
        // Deaf: a small window, so that the uplink's writes stall soon.
        if (deaf_) acceptor_.set_option(asio::socket_base::receive_buffer_size(4096));
        acceptor_.bind({asio::ip::make_address("127.0.0.1"), 0});
        acceptor_.listen();
        port = acceptor_.local_endpoint().port();
        thread_ = std::thread([this] { serve(); });
    }
    ~StandInServer()
    {
        {
            std::lock_guard lock(mutex_);
            ending_ = true;
            gate_ = true;
        }
        opened_.notify_all();
        // A blocked accept or read wakes for a connection or a shutdown, not
        // for a close from another thread.
        asio::error_code ignored;
        bool accepted = false;
        {
            std::lock_guard lock(mutex_);
            accepted = accepted_;
            if (connection_) connection_->shutdown(tcp::socket::shutdown_both, ignored);
        }
        if (!accepted) {
            tcp::socket poke(io_);
            poke.connect({asio::ip::make_address("127.0.0.1"), port}, ignored);
        }
        thread_.join();
    }
    void openGate()
    {
        {
            std::lock_guard lock(mutex_);
            gate_ = true;
        }
        opened_.notify_all();
    }

    std::uint16_t port = 0;
    Lines received;

  private:
    void serve()
    {
        asio::error_code ec;
        tcp::socket socket(io_);
        acceptor_.accept(socket, ec);
        if (ec) return;
        {
            std::lock_guard lock(mutex_);
            accepted_ = true;
            connection_ = &socket;
        }
        std::string buffer;
        auto line = [&]() -> std::optional<std::string> {
            const std::size_t n = asio::read_until(socket, asio::dynamic_buffer(buffer), "\r\n", ec);
            if (ec) return std::nullopt;
            std::string text = buffer.substr(0, n - 2);
            buffer.erase(0, n);
            return text;
        };
        const auto login = line();
        if (login) {
            received.add(*login);
            std::unique_lock lock(mutex_);
            opened_.wait(lock, [this] { return gate_; });
        }
        if (login && !ending_) {
            const std::string answer = "# logresp TARVO1 verified, server STANDIN\r\n";
            asio::write(socket, asio::buffer(answer), ec);
            if (deaf_) {
                // Still talking, as a server that is only slow to read does.
                std::unique_lock lock(mutex_);
                while (!opened_.wait_for(lock, 50ms, [this] { return ending_; }))
                    asio::write(socket, asio::buffer(std::string_view("# aprsc\r\n")), ec);
            } else {
                while (auto next = line())
                    received.add(*next);
            }
        }
        std::lock_guard lock(mutex_);
        connection_ = nullptr;
    }

    const bool deaf_;
    asio::io_context io_;
    tcp::acceptor acceptor_;
    std::mutex mutex_;
    std::condition_variable opened_;
    bool gate_ = false;
    bool ending_ = false;
    bool accepted_ = false;
    tcp::socket* connection_ = nullptr;
    std::thread thread_;
};

UplinkSettings settingsFor(std::uint16_t port)
{
    UplinkSettings s;
    s.callsign = "TARVO1";
    s.station = {46.5, 7.25, 1200.0};
    s.version = "0.0.0";
    s.host = "127.0.0.1";
    s.port = port;
    s.positionIntervalMs = 0;
    s.reconnectFirstMs = 3600000; // one attempt in a test
    s.reconnectMaxMs = 3600000;
    s.beaconMs = 3600000;
    return s;
}

// A tracking frame of sender 11:<device> to the uplink: a packet for every one.
void consumeTracking(Uplink& uplink, std::uint16_t device, record::TimeMs time)
{
    fanet::Tracking t;
    t.position = {46.0 + device * 1e-4, 7.0};
    t.online = true;
    fanet::Frame frame;
    frame.src = {0x11, device};
    frame.type = 1;
    frame.body = t;
    const fanet::Decoded decoded = frame;
    uplink.consume({"#FNF ...", time, decoded});
}

// Stops the uplink on a thread of its own; true when stop() returned
// within `bound`. Waits for it in any case, so nothing outlives the test.
bool stopsWithin(Uplink& uplink, std::chrono::milliseconds bound)
{
    auto done = std::async(std::launch::async, [&] { uplink.stop(); });
    const bool prompt = done.wait_for(bound) == std::future_status::ready;
    done.wait();
    return prompt;
}

TEST(OgnUplink, PacketsOlderThanTheLimitAreDroppedAndCounted)
{
    StandInServer server;
    TestClock clock(1765640000000);
    Lines log;
    UplinkSettings settings = settingsFor(server.port);
    settings.host = "localhost"; // through the name lookup
    Uplink uplink(
        settings, clock, [&](std::string_view line) { log.add(std::string(line)); }, false);
    uplink.start();
    // Connected, the login sent, no answer yet: packets wait in the queue.
    ASSERT_TRUE(server.received.await("user TARVO1 pass ")) << log.all();
    consumeTracking(uplink, 1, clock.now());
    consumeTracking(uplink, 2, clock.now());
    clock.advance(1);
    consumeTracking(uplink, 3, clock.now()); // exactly at the limit when sent: still sent
    clock.advance(300000);
    consumeTracking(uplink, 4, clock.now());
    server.openGate();

    ASSERT_TRUE(server.received.await("FNT110004>")) << server.received.all();
    EXPECT_TRUE(log.await("logged in to localhost:" + std::to_string(server.port) + " as TARVO1"));
    EXPECT_TRUE(stopsWithin(uplink, 5s));
    EXPECT_EQ(server.received.count("FNT110001>"), 0u);
    EXPECT_EQ(server.received.count("FNT110002>"), 0u);
    EXPECT_EQ(server.received.count("FNT110003>"), 1u);
    const UplinkCounts counts = uplink.counts();
    EXPECT_EQ(counts.stale, 2u);
    EXPECT_EQ(counts.sent, 2u);
    EXPECT_EQ(counts.queued, 4u);
}

TEST(OgnUplink, StopEndsAConnectThatHangs)
{
    // A listening socket whose backlog is full: the system drops further
    // connection requests, so a connect neither succeeds nor fails.
    asio::io_context io;
    tcp::acceptor acceptor(io, tcp::v4());
    acceptor.bind({asio::ip::make_address("127.0.0.1"), 0});
    acceptor.listen(0);
    const tcp::endpoint where = acceptor.local_endpoint();
    tcp::socket filler(io);
    filler.connect(where);

    TestClock clock(0);
    Lines log;
    UplinkSettings settings = settingsFor(where.port());
    settings.connectTimeoutMs = 60000;
    Uplink uplink(
        settings, clock, [&](std::string_view line) { log.add(std::string(line)); }, true);
    uplink.start();
    ASSERT_TRUE(log.await("connecting to 127.0.0.1:" + std::to_string(where.port())));
    EXPECT_TRUE(stopsWithin(uplink, 3s)) << log.all();
    EXPECT_EQ(log.count("cannot connect"), 0u) << "stop waited for the connect to fail:\n" << log.all();
    EXPECT_EQ(uplink.counts().state, ConnectionState::Stopped);
}

TEST(OgnUplink, StopEndsAPauseBeforeTheNextAttempt)
{
    // A port with nothing listening: refused at once, then an hour's pause.
    std::uint16_t port = 0;
    {
        asio::io_context io;
        tcp::acceptor probe(io, {asio::ip::make_address("127.0.0.1"), 0});
        port = probe.local_endpoint().port();
    }
    TestClock clock(0);
    Lines log;
    Uplink uplink(
        settingsFor(port), clock, [&](std::string_view line) { log.add(std::string(line)); }, false);
    uplink.start();
    ASSERT_TRUE(log.await("retrying in 3600 s")) << log.all();
    EXPECT_TRUE(stopsWithin(uplink, 3s)) << log.all();
}

TEST(OgnUplink, StopGivesAServerThatNeverReadsOnlyTheGraceTime)
{
    StandInServer server(true);
    TestClock clock(1765640000000);
    Lines log;
    UplinkSettings settings = settingsFor(server.port);
    settings.queueCapacity = 100000;
    settings.finishGraceMs = 500;
    Uplink uplink(
        settings, clock, [&](std::string_view line) { log.add(std::string(line)); }, false);
    uplink.start();
    server.openGate();
    ASSERT_TRUE(log.await("logged in to")) << log.all();
    // About 500 kB: more than the socket buffers on both sides take, so a
    // write is waiting when the stop comes.
    for (std::uint16_t i = 0; i < 5000; ++i)
        consumeTracking(uplink, i, clock.now());
    EXPECT_TRUE(stopsWithin(uplink, 4s)) << log.all();
    const UplinkCounts counts = uplink.counts();
    EXPECT_LT(counts.sent, counts.queued) << "every packet went out: the server's silence was not tested";
}

TEST(OgnUplink, AServerThatTakesNothingIsLeft)
{
    StandInServer server(true);
    TestClock clock(1765640000000);
    Lines log;
    UplinkSettings settings = settingsFor(server.port);
    settings.silenceMs = 400; // also how long a write may wait
    settings.queueCapacity = 100000;
    Uplink uplink(
        settings, clock, [&](std::string_view line) { log.add(std::string(line)); }, false);
    uplink.start();
    server.openGate();
    ASSERT_TRUE(log.await("logged in to")) << log.all();
    for (std::uint16_t i = 0; i < 5000; ++i)
        consumeTracking(uplink, i, clock.now());
    EXPECT_TRUE(log.await("lost: nothing taken for 400 ms")) << log.all();
    EXPECT_TRUE(log.await("retrying in 3600 s")) << log.all();
    EXPECT_EQ(log.count("no word from"), 0u) << log.all();
}

TEST(OgnUplink, WeatherOgnWouldNotReadIsCounted)
{
    TestClock clock(0);
    Uplink uplink(
        settingsFor(1), clock, [](std::string_view) {}, false); // never started
    fanet::Service windOnly;
    windOnly.position = fanet::Position{46, 7};
    windOnly.wind_heading_deg = 270;
    windOnly.wind_speed_kmh = 20;
    windOnly.wind_gust_kmh = 25;
    uplink.consume({"", 0, fanet::Frame{{0x01, 0x0001}, false, 0, 4, {}, windOnly, {}, false}});
    windOnly.temp_c = 12;
    uplink.consume({"", 0, fanet::Frame{{0x01, 0x0001}, false, 0, 4, {}, windOnly, {}, false}});
    const UplinkCounts counts = uplink.counts();
    EXPECT_EQ(counts.unfit, 1u);
    EXPECT_EQ(counts.queued, 1u);
    EXPECT_NE(formatCounts(counts).find(" weather-unfit:1 stale:0"), std::string::npos)
        << formatCounts(counts);
}

} // namespace
} // namespace tarvo::ogn
