#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>

#include "fanet/record.h"
#include "sim/traffic_generator.h"

// The generated traffic read by the protocol-accurate decoder.
namespace tarvo::sim {
namespace {

// What one kind of frame looks like, for the list of kinds an hour must
// hold: the frame type and what sets it apart.
std::string kindOf(const fanet::Frame& frame)
{
    const fanet::Payload& p = frame.payload;
    const std::string type = std::to_string(frame.type);
    if (frame.dest) {
        // Overheard on its way from one pilot to another, unicast; a message
        // asks for an acknowledgement, which comes back to its sender.
        const bool pilots = frame.src.manufacturer != 0xFB && frame.dest->manufacturer != 0xFB;
        return "overheard/" + type + (frame.broadcast || !pilots ? "/odd" : "") +
               (frame.ack_requested == (frame.type == 3) ? "" : "/odd");
    }
    switch (frame.type) {
    case 1:
        return "tracking/" + std::to_string(p.size);
    case 4:
        if (p.size == 0) return "service/empty";
        if (p[0] == 0x78) return "service/weather";
        if (p[0] & 0x02) return "service/charge";
        if (p[0] & 0x01) return "service/extended";
        if (p.size <= 2) return "service/no-position";
        return "service/other";
    case 5:
        return "landmark/" + std::to_string(p.size > 0 ? p[0] & 0xF : -1);
    case 7:
        return "ground/" + std::to_string(p.size == 7 ? p[6] >> 4 : -1);
    case 8:
        return "hardware-old/" + std::to_string(p.size);
    case 10:
        if (p.size > 0 && (p[0] & 0x08)) return "hardware/rssi";
        if (p.size > 0 && (p[0] & 0x40)) return "hardware/device";
        return "hardware/other";
    default:
        return type;
    }
}

double distanceMetres(const fanet::Position& a, const fanet::Position& b)
{
    const double north = (a.lat_deg - b.lat_deg) * 111320.0;
    const double east = (a.lon_deg - b.lon_deg) * 111320.0 * 0.697; // cos 45.8 degrees
    return std::hypot(north, east);
}

// An hour of clean traffic: every line decodes without error, every frame
// type the simulator speaks is there in each of its forms, and the values
// agree with one another.
TEST(TrafficProtocol, AnHourHoldsEveryKindAndDecodesCleanly)
{
    TrafficGenerator generator(1, false);
    std::map<std::string, int> kinds;
    std::map<fanet::Address, fanet::Tracking> lastFix;
    std::map<fanet::Address, std::uint64_t> lastFixSecond;
    std::optional<fanet::Frame> lastMessage; // overheard, not yet acknowledged
    int replies = 0, turnsChecked = 0, thermalsChecked = 0;
    while (generator.secondsSimulated() < 3600) {
        const TrafficLine line = generator.next();
        const std::uint64_t second = generator.secondsSimulated() - 1;
        const std::string text = line.bytes.substr(0, line.bytes.size() - 1);
        const fanet::Decoded decoded = fanet::decodeLine(text);
        if (const auto* error = std::get_if<fanet::Error>(&decoded)) FAIL() << text << ": " << error->detail;
        if (std::holds_alternative<fanet::ReceiverReply>(decoded)) {
            ++replies;
            continue;
        }
        const auto& frame = std::get<fanet::Frame>(decoded);
        ASSERT_FALSE(std::holds_alternative<fanet::Unknown>(frame.body)) << text;
        ++kinds[kindOf(frame)];
        if (frame.dest && frame.type == 3) lastMessage = frame;
        if (frame.dest && frame.type == 0) {
            // The acknowledgement goes back from the message's addressee.
            ASSERT_TRUE(lastMessage) << text;
            EXPECT_EQ(frame.src, *lastMessage->dest) << text;
            EXPECT_EQ(frame.dest, lastMessage->src) << text;
            lastMessage.reset();
        }

        if (const auto* fix = std::get_if<fanet::Tracking>(&frame.body)) {
            // The turn rate is the turn of the track since the last second
            // (of an aircraft moving then and now: a standing one keeps its
            // last heading).
            const auto last = lastFix.find(frame.src);
            if (fix->turn_rate_dps && last != lastFix.end() && lastFixSecond[frame.src] + 1 == second &&
                fix->speed_kmh > 20 && last->second.speed_kmh > 20) {
                const double turned = std::remainder(fix->heading_deg - last->second.heading_deg, 360.0);
                EXPECT_NEAR(turned, *fix->turn_rate_dps, 2.0) << text;
                ++turnsChecked;
            }
            lastFix[frame.src] = *fix;
            lastFixSecond[frame.src] = second;
        }
        if (const auto* thermal = std::get_if<fanet::Thermal>(&frame.body)) {
            // Where its pilot circles, at the pilot's height, in rising air.
            const auto last = lastFix.find(frame.src);
            ASSERT_NE(last, lastFix.end()) << text;
            EXPECT_LT(distanceMetres(thermal->position, last->second.position), 300) << text;
            EXPECT_NEAR(thermal->alt_m, last->second.alt_m, 60) << text;
            EXPECT_GT(thermal->climb_ms, 0.5) << text;
            EXPECT_NEAR(thermal->wind_speed_kmh, 12, 8) << text;
            ++thermalsChecked;
        }
    }
    const char* expected[] = {
        "tracking/11",
        "tracking/12",
        "tracking/13",
        "2",
        "3",
        "service/weather",
        "service/charge",
        "service/extended",
        "service/no-position",
        "landmark/0",
        "landmark/4",
        "landmark/6",
        "landmark/7",
        "landmark/9",
        "ground/1",
        "ground/2",
        "ground/8",
        "ground/9",
        "ground/14",
        "hardware-old/3",
        "hardware-old/5",
        "hardware/rssi",
        "hardware/device",
        "9",
        "overheard/0",
        "overheard/3",
    };
    for (const char* kind : expected)
        EXPECT_GT(kinds[kind], 0) << kind;
    for (const auto& [kind, count] : kinds) {
        EXPECT_NE(kind, "service/other") << "a service frame of no planned kind";
        EXPECT_EQ(kind.find("/odd"), std::string::npos) << kind;
    }
    EXPECT_EQ(kinds["overheard/0"], kinds["overheard/3"]) << "every message acknowledged";
    EXPECT_GE(replies, 30);
    EXPECT_GT(turnsChecked, 300);
    EXPECT_GT(thermalsChecked, 20);
}

// Calls for a ride and for help are rare, but every seed has both within the
// first six minutes, so a demo or a test sees them.
TEST(TrafficProtocol, RideAndDistressCallsComeEarly)
{
    for (std::uint64_t seed : {1, 2, 3, 42, 1234}) {
        TrafficGenerator generator(seed, false);
        bool ride = false, distress = false;
        while (generator.secondsSimulated() < 360 && !(ride && distress)) {
            const std::string bytes = generator.next().bytes;
            const fanet::Decoded decoded = fanet::decodeLine(bytes.substr(0, bytes.size() - 1));
            const auto* frame = std::get_if<fanet::Frame>(&decoded);
            const auto* ground = frame ? std::get_if<fanet::GroundTracking>(&frame->body) : nullptr;
            if (!ground) continue;
            ride |= ground->state == static_cast<std::uint8_t>(fanet::GroundState::NeedRide);
            distress |= ground->state == static_cast<std::uint8_t>(fanet::GroundState::Distress);
        }
        EXPECT_TRUE(ride) << "seed " << seed;
        EXPECT_TRUE(distress) << "seed " << seed;
    }
}

} // namespace
} // namespace tarvo::sim
