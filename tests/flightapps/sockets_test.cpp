#include <gtest/gtest.h>

#include <memory>

#include "flightapps/flight_feed.h"
#include "flightapps/tcp_feed.h"
#include "flightapps/udp_sender.h"
#include "tests/flightapps/decoders.h"
#include "tests/flightapps/loopback.h"
#include "tests/traffic/records.h"

namespace tarvo::flightapps {
namespace {

using testing::await;
using testing::Client;

std::shared_ptr<const std::string> text(std::string value)
{
    return std::make_shared<const std::string>(std::move(value));
}

std::unique_ptr<TcpFeed> started(TcpFeedOptions options = {})
{
    auto feed = std::make_unique<TcpFeed>();
    std::string error;
    EXPECT_TRUE(feed->start(options, error)) << error;
    return feed;
}

TEST(TcpFeed, AStalledClientIsDroppedAndHoldsUpNoOne)
{
    TcpFeedOptions options;
    options.queueBytes = 16 * 1024;
    TcpFeed feed;
    std::string error;
    ASSERT_TRUE(feed.start(options, error)) << error;
    Client reader(feed.port());
    Client stalled(feed.port(), 4096); // never reads
    ASSERT_TRUE(await([&] { return feed.counters().clients == 2; }));

    const std::string burst = std::string(1000, 'x') + "\r\n";
    std::size_t published = 0;
    // At the pace the reader reads, each burst reaches it at once while
    // the stalled client's queue fills, until it is dropped (long before
    // this bound).
    while (feed.counters().dropped == 0 && published < 10'000) {
        feed.publish(text(burst), 1);
        ++published;
        ASSERT_TRUE(await([&] {
            reader.poll();
            return reader.received.size() == published * burst.size();
        })) << "burst "
            << published;
    }
    EXPECT_EQ(feed.counters().dropped, 1u);
    feed.publish(text("END\r\n"), 1);
    ASSERT_TRUE(reader.readUntil("END\r\n"));
    EXPECT_EQ(reader.received.size(), published * burst.size() + 5);
    EXPECT_TRUE(await([&] { return feed.counters().clients == 1; }));
    EXPECT_TRUE(stalled.awaitClosed());
}

TEST(TcpFeed, ClientsThatLeaveMidSentenceOrKnockTwoHundredTimes)
{
    TcpFeedOptions options;
    options.maxClients = 3;
    TcpFeed feed;
    std::string error;
    ASSERT_TRUE(feed.start(options, error)) << error;
    const std::string sentence = "$PFLAU,0,1,0,1,0,,0,,*4F\r\n";
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(await([&] { return feed.counters().clients == 0; })) << i;
        Client client(feed.port());
        ASSERT_TRUE(await([&] { return feed.counters().connections == static_cast<std::uint64_t>(i) + 1; }))
            << i;
        if (i % 2 == 0) {
            // Waits for its place, reads part of a sentence, and goes.
            ASSERT_TRUE(await([&] { return feed.counters().clients == 1; })) << i;
            feed.publish(text(sentence + sentence), 2);
            ASSERT_TRUE(await([&] { return client.poll() && !client.received.empty(); })) << i;
        }
        client.reset();
    }
    ASSERT_TRUE(await([&] { return feed.counters().clients == 0; }));
    EXPECT_EQ(feed.counters().connections, 200u);

    // The places came back; beyond them a newcomer is closed at once.
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < 3; ++i)
        clients.push_back(std::make_unique<Client>(feed.port()));
    ASSERT_TRUE(await([&] { return feed.counters().clients == 3; }));
    Client fourth(feed.port());
    EXPECT_TRUE(fourth.awaitClosed());
    EXPECT_EQ(feed.counters().refused, 1u);
    // Whoever is served starts at a whole sentence.
    feed.publish(text(sentence), 1);
    for (auto& client : clients) {
        ASSERT_TRUE(client->readUntil(sentence));
        EXPECT_EQ(client->received, sentence);
    }
}

TEST(TcpFeed, RefusesAnAddressItCannotListenOn)
{
    TcpFeed feed;
    std::string error;
    TcpFeedOptions options;
    options.address = "localhost:1";
    EXPECT_FALSE(feed.start(options, error));
    EXPECT_EQ(error, "--nmea: 'localhost:1' is no IP address");
    const auto first = started();
    options.address = "127.0.0.1";
    options.port = first->port();
    EXPECT_FALSE(feed.start(options, error));
    EXPECT_TRUE(
        error.starts_with("--nmea: cannot listen on 127.0.0.1:" + std::to_string(first->port()) + ": "))
        << error;
}

TEST(FlightFeedOnSockets, AppsReadWholeSentencesAndDatagrams)
{
    using namespace traffic::testing;
    const auto nmeaFeed = started();
    TcpFeed& nmea = *nmeaFeed;
    TcpFeedOptions linesOptions;
    linesOptions.what = "--fanet-lines";
    const auto linesFeed = started(linesOptions);
    TcpFeed& lines = *linesFeed;

    asio::io_context io;
    asio::ip::udp::socket app(io, asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    app.non_blocking(true);
    UdpSender gdl90;
    std::string error;
    ASSERT_TRUE(gdl90.start({"--gdl90", "127.0.0.1", app.local_endpoint().port()}, error)) << error;

    traffic::TrafficState state;
    FlightFeedOutputs outputs;
    outputs.nmea = [&](auto bytes, std::size_t n) { nmea.publish(std::move(bytes), n); };
    outputs.fanetLines = [&](auto bytes, std::size_t n) { lines.publish(std::move(bytes), n); };
    outputs.gdl90 = [&](const auto& datagrams) { gdl90.send(datagrams); };
    FlightFeed flights(state, outputs);
    flights.setOwnPosition(OwnPosition{45.8, 6.2, 1000.0, 0.0, std::nullopt, std::nullopt, false});

    Client xcsoar(nmea.port());
    Client lk8000(lines.port());
    ASSERT_TRUE(await([&] { return nmea.counters().clients == 1 && lines.counters().clients == 1; }));
    const std::string line = "#FNF 11,2B5,1,0,2,4,41424344";
    const fanet::Decoded decoded = fanet::decodeLine(line);
    flights.consume(record::Record{line, t0, decoded});
    feed(state, addr(0x11, 0x2B5), tracking(45.81, 6.2), t0);
    flights.tick(t0);

    ASSERT_TRUE(xcsoar.readUntil("$PFLAA"));
    ASSERT_TRUE(await([&] {
        xcsoar.poll();
        return testing::splitLines(xcsoar.received).size() == 4;
    }));
    for (const auto& sentence : testing::splitLines(xcsoar.received)) {
        ASSERT_TRUE(testing::readSentence(sentence, error)) << error << ": " << sentence;
    }
    EXPECT_NE(xcsoar.received.find(",2,1102B5,"), std::string::npos);
    ASSERT_TRUE(lk8000.readUntil(line + "\n"));
    EXPECT_EQ(lk8000.received, line + "\n");
    EXPECT_EQ(nmea.counters().sent, 4u);
    EXPECT_EQ(lines.counters().sent, 1u);

    std::vector<std::uint8_t> datagram(2048);
    std::size_t size = 0;
    ASSERT_TRUE(await([&] {
        asio::error_code ec;
        size = app.receive(asio::buffer(datagram), 0, ec);
        return !ec;
    }));
    datagram.resize(size);
    const auto messages = testing::readFrames(datagram, error);
    ASSERT_TRUE(messages) << error;
    ASSERT_EQ(messages->size(), 5u);
    const auto traffic = testing::readReport(messages->back());
    ASSERT_TRUE(traffic);
    EXPECT_EQ(traffic->address, 0x1102B5u);
    EXPECT_EQ(gdl90.counters().sent, 1u);
}

TEST(UdpSender, RefusesAHostItCannotResolve)
{
    UdpSender sender;
    std::string error;
    EXPECT_FALSE(sender.start({"--gdl90", "no-such-host.invalid", 4000}, error));
    EXPECT_TRUE(error.starts_with("--gdl90: cannot resolve 'no-such-host.invalid': ")) << error;
}

} // namespace
} // namespace tarvo::flightapps
