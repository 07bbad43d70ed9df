#include <gtest/gtest.h>

#include <string>

#include "ogn/forwarder.h"

namespace tarvo::ogn {
namespace {

fanet::Decoded trackingFrame(fanet::Address src, bool online)
{
    fanet::Tracking t;
    t.position = {46.0, 7.0};
    t.online = online;
    t.aircraft = fanet::AircraftType::Paraglider;
    fanet::Frame frame;
    frame.src = src;
    frame.type = 1;
    frame.body = t;
    return frame;
}

fanet::Decoded groundFrame(fanet::Address src, bool online)
{
    fanet::GroundTracking g;
    g.position = {46.0, 7.0};
    g.online = online;
    fanet::Frame frame;
    frame.src = src;
    frame.type = 7;
    frame.body = g;
    return frame;
}

fanet::Decoded serviceFrame(fanet::Address src, bool withTemperature)
{
    fanet::Service s;
    s.position = fanet::Position{46.0, 7.0};
    s.wind_heading_deg = 270;
    s.wind_speed_kmh = 20;
    s.wind_gust_kmh = 30;
    if (withTemperature) s.temp_c = 15;
    fanet::Frame frame;
    frame.src = src;
    frame.type = 4;
    frame.body = s;
    return frame;
}

struct Step {
    const char* legend;
    fanet::Decoded decoded;
    std::optional<record::TimeMs> time;
    Verdict expected;
};

TEST(OgnForwarder, OnlineTrackingOnlyAndOnePositionPerSenderPerInterval)
{
    const fanet::Address a{0x11, 0x0001};
    const fanet::Address b{0x11, 0x0002};
    const fanet::Decoded name = fanet::Frame{a, false, 0, 2, {}, fanet::Name{"Anna"}, {}, false};
    const fanet::Decoded message = fanet::Frame{a, false, 0, 3, {}, fanet::Message{0, "hi"}, {}, false};
    const fanet::Decoded reply = fanet::ReceiverReply{"FNR", {"OK"}};
    const fanet::Decoded error = fanet::Error{};
    const std::vector<Step> steps = {
        {"first position of a", trackingFrame(a, true), 10000, Verdict::Packet},
        {"a again 4.999 s later", trackingFrame(a, true), 14999, Verdict::RateLimited},
        {"b is another aircraft", trackingFrame(b, true), 14999, Verdict::Packet},
        {"ground tracking of a shares a's limit", groundFrame(a, true), 14000, Verdict::RateLimited},
        {"a 5 s after its last position", trackingFrame(a, true), 15000, Verdict::Packet},
        {"no online tracking: never sent", trackingFrame(b, false), 60000, Verdict::Filtered},
        {"ground tracking without online tracking", groundFrame(b, false), 60000, Verdict::Filtered},
        {"b's filtered frames did not count as sent", groundFrame(b, true), 60001, Verdict::Packet},
        {"a record without a time uses now (100000)", trackingFrame(a, true), std::nullopt, Verdict::Packet},
        {"time going backwards starts afresh", trackingFrame(a, true), 50000, Verdict::Packet},
        {"names are not limited", name, 50001, Verdict::Packet},
        {"names are not limited", name, 50002, Verdict::Packet},
        {"messages are not carried", message, 50003, Verdict::NotCarried},
        {"receiver replies are not carried", reply, 50004, Verdict::NotCarried},
        {"errors are not carried", error, 50005, Verdict::NotCarried},
        {"weather OGN reads", serviceFrame(a, true), 50006, Verdict::Packet},
        {"weather too short for OGN: counted", serviceFrame(a, false), 50007, Verdict::Unfit},
        {"weather of manufacturer 06: OGN has it already", serviceFrame({0x06, 0x0001}, true), 50008,
         Verdict::NotCarried},
        {"a service frame without weather", fanet::Frame{a, false, 0, 4, {}, fanet::Service{}, {}, false},
         50009, Verdict::NotCarried},
    };
    Forwarder forwarder("TARVO1", 5000);
    for (const Step& step : steps) {
        std::string packet;
        const record::Record record{"#FNF ...", step.time, step.decoded};
        EXPECT_EQ(forwarder.consider(record, 100000, packet), step.expected) << step.legend;
        EXPECT_EQ(packet.empty(), step.expected != Verdict::Packet) << step.legend;
        if (step.expected == Verdict::Packet) {
            EXPECT_EQ(packet.rfind("FNT11000", 0), 0u) << packet;
        }
    }
}

TEST(OgnForwarder, ZeroIntervalSendsEveryPosition)
{
    Forwarder forwarder("TARVO1", 0);
    const auto frame = trackingFrame({1, 1}, true);
    for (int i = 0; i < 3; ++i) {
        std::string packet;
        EXPECT_EQ(forwarder.consider({"", 1000, frame}, 0, packet), Verdict::Packet);
    }
}

TEST(OgnForwarder, ForgetsSendersOfLongAgo)
{
    Forwarder forwarder("TARVO1", 5000);
    std::string packet;
    for (std::uint16_t device = 0; device < 5000; ++device) {
        const auto frame = trackingFrame({0x20, device}, true);
        // A new sender every 10 ms: at most 500 of them within one interval.
        ASSERT_EQ(forwarder.consider({"", device * 10LL, frame}, 0, packet), Verdict::Packet);
    }
    EXPECT_LE(forwarder.remembered(), 2048u);
}

} // namespace
} // namespace tarvo::ogn
