#include <gtest/gtest.h>

#include <asio.hpp>

#include "flightapps/gpsd_client.h"
#include "flightapps/gpsd_report.h"
#include "tests/flightapps/loopback.h"

namespace tarvo::flightapps {
namespace {

using testing::await;

TEST(GpsdReport, WhatTheOwnPositionTakesFromATpv)
{
    const auto tpv = gpsd::parseTpv(
        R"({"class":"TPV","device":"/dev/ttyACM0","mode":3,"time":"2027-01-15T08:00:01.000Z","lat":45.8,)"
        R"("lon":-6.2,"alt":1050.5,"altMSL":1001.5,"speed":12.5,"track":271.3,"climb":-0.4})");
    ASSERT_TRUE(tpv);
    EXPECT_EQ(tpv->time, 1'800'000'001'000);
    const auto own = gpsd::ownPosition(*tpv);
    ASSERT_TRUE(own);
    EXPECT_DOUBLE_EQ(own->lat_deg, 45.8);
    EXPECT_DOUBLE_EQ(own->lon_deg, -6.2);
    EXPECT_EQ(own->alt_m, 1001.5); // above sea level, not the ellipsoid
    EXPECT_EQ(own->speed_ms, 12.5);
    EXPECT_EQ(own->track_deg, 271.3);
    EXPECT_EQ(own->climb_ms, -0.4);
}

TEST(GpsdReport, NoFixNoOtherClassNoBrokenLine)
{
    struct Case {
        const char* line;
        bool tpv;
        bool position;
        std::optional<double> alt;
    };
    const Case cases[] = {
        {R"({"class":"TPV","mode":3,"lat":45.8,"lon":6.2,"alt":900})", true, true, 900.0}, // an older daemon
        {R"({"class":"TPV","mode":2,"lat":45.8,"lon":6.2,"altMSL":900})", true, true, std::nullopt},
        {R"({"class":"TPV","mode":1})", true, false, std::nullopt},
        {R"({"class":"TPV","mode":3,"lat":"45.8","lon":6.2})", true, false, std::nullopt},
        {R"({"class":"TPV","mode":3,"lat":145.8,"lon":6.2})", true, false, std::nullopt},
        {R"({"class":"SKY","satellites":[]})", false, false, std::nullopt},
        {R"({"class":"VERSION","release":"3.22"})", false, false, std::nullopt},
        {R"({"class":"TPV","mode":3,"lat":45.8,"lon")", false, false, std::nullopt},
        {R"(["TPV"])", false, false, std::nullopt},
        {"", false, false, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto tpv = gpsd::parseTpv(c.line);
        EXPECT_EQ(tpv.has_value(), c.tpv) << c.line;
        if (!tpv) continue;
        const auto own = gpsd::ownPosition(*tpv);
        EXPECT_EQ(own.has_value(), c.position) << c.line;
        if (own) {
            EXPECT_EQ(own->alt_m, c.alt) << c.line;
        }
    }
}

// A stand-in gpsd on loopback: takes one client at a time.
class StandIn {
  public:
    StandIn() : acceptor_(io_, {asio::ip::make_address("127.0.0.1"), 0}) {}
    std::uint16_t port() const { return acceptor_.local_endpoint().port(); }
    void accept()
    {
        socket_ = std::make_unique<asio::ip::tcp::socket>(io_);
        acceptor_.accept(*socket_);
    }
    std::string readLine()
    {
        std::string line;
        asio::read_until(*socket_, asio::dynamic_buffer(line), '\n');
        return line;
    }
    void send(const std::string& text) { asio::write(*socket_, asio::buffer(text)); }
    void close() { socket_.reset(); }

  private:
    asio::io_context io_;
    asio::ip::tcp::acceptor acceptor_;
    std::unique_ptr<asio::ip::tcp::socket> socket_;
};

TEST(GpsdClient, AsksForJsonKeepsTheNewestFixAndComesBack)
{
    StandIn daemon;
    GpsdClient client;
    client.start({"127.0.0.1", daemon.port(), 60'000});
    daemon.accept();
    EXPECT_EQ(daemon.readLine(), gpsd::kWatch);
    EXPECT_FALSE(client.latest());
    daemon.send(R"({"class":"VERSION","release":"3.22"})"
                "\n"
                R"({"class":"TPV","mode":3,"lat":45.8,"lon":6.2,"altMSL":1000})"
                "\n");
    ASSERT_TRUE(await([&] { return client.latest().has_value(); }));
    EXPECT_DOUBLE_EQ(client.latest()->lat_deg, 45.8);
    // A line past the bound is thrown away whole; the next one counts.
    daemon.send(R"({"class":"TPV","mode":3,"lat":10,"lon":10,"x":")" + std::string(70'000, 'x') + "\"}\n" +
                R"({"class":"TPV","mode":3,"lat":45.9,"lon":6.2})"
                "\n");
    ASSERT_TRUE(await([&] { return client.counters().reports == 2; }));
    EXPECT_EQ(client.counters().longLines, 1u);
    EXPECT_DOUBLE_EQ(client.latest()->lat_deg, 45.9);
    // The fix is lost, then the daemon goes away and comes back.
    daemon.send(R"({"class":"TPV","mode":1})"
                "\n");
    ASSERT_TRUE(await([&] { return !client.latest().has_value(); }));
    daemon.close();
    daemon.accept();
    EXPECT_EQ(daemon.readLine(), gpsd::kWatch);
    EXPECT_EQ(client.counters().connects, 2u);
}

} // namespace
} // namespace tarvo::flightapps
