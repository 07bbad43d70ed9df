#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "display/display_decoders.h"
#include "display/frame_parser.h"
#include "fanet/record.h"
#include "sim/traffic_generator.h"

namespace tarvo::sim {
namespace {

// Where a frame line's payload begins: after its sixth comma.
std::size_t payloadStart(const std::string& line)
{
    std::size_t pos = 0;
    for (int n = 0; n < 6 && pos != std::string::npos; ++n) {
        pos = line.find(',', pos);
        if (pos != std::string::npos) ++pos;
    }
    return pos;
}

// A received line in a buffer the receiver's functions may write into.
struct Received {
    explicit Received(const std::string& line) : buffer(line.begin(), line.end()), length(line.size())
    {
        buffer.push_back('\0');
    }
    receive::ReceivedLine line() { return {buffer.data(), length}; }
    std::vector<char> buffer;
    std::size_t length;
};

TEST(TrafficGenerator, TheSameSeedReplaysTheSameBytes)
{
    TrafficGenerator a(42, true);
    TrafficGenerator b(42, true);
    TrafficGenerator c(43, true);
    std::string bytesA, bytesB, bytesC;
    for (int i = 0; i < 3000; ++i) {
        const TrafficLine la = a.next();
        const TrafficLine lb = b.next();
        ASSERT_EQ(la.bytes, lb.bytes) << "line " << i;
        ASSERT_EQ(la.frame, lb.frame);
        bytesA += la.bytes;
        bytesC += c.next().bytes;
    }
    EXPECT_NE(bytesA, bytesC);
}

// A frame overheard on its way to another station (ten fields).
bool overheard(const std::string& bytes)
{
    const fanet::Decoded decoded = fanet::decodeLine(std::string_view(bytes).substr(0, bytes.size() - 1));
    const auto* frame = std::get_if<fanet::Frame>(&decoded);
    return frame && frame->dest;
}

// FNV-1a of the lines of the first `seconds` simulated seconds, with or
// without the overheard frames.
std::uint64_t fingerprint(std::uint64_t seed, bool noise, std::uint64_t seconds, bool withOverheard = true)
{
    TrafficGenerator generator(seed, noise);
    std::uint64_t hash = 0xCBF29CE484222325ULL;
    while (generator.secondsSimulated() < seconds) {
        const std::string bytes = generator.next().bytes;
        if (!withOverheard && overheard(bytes)) continue;
        for (char c : bytes)
            hash = (hash ^ static_cast<std::uint8_t>(c)) * 0x100000001B3ULL;
    }
    return hash;
}

// The same seed gives the same bytes on every platform, standard library and
// C runtime this is built for (this test runs natively and under Wine), so a
// transcript taken on one machine can be replayed on another. An hour of
// flight feeds every rounding back into the aircraft's state, so a single
// differing bit of a sine would show here.
TEST(TrafficGenerator, SeedsGiveTheSameBytesEverywhere)
{
    TrafficGenerator generator(1, false);
    EXPECT_EQ(generator.next().bytes, "#DGV TarvoSim FANET receiver 1.4.2 868.2MHz\n");
    EXPECT_EQ(generator.next().bytes, "#FNF 1,EBD1,1,0,1,B,F82041837004589A57190F\n");
    EXPECT_EQ(fingerprint(1, false, 3600), 6028066377652503613ULL);
    EXPECT_EQ(fingerprint(7, true, 1800), 12379828808393112614ULL);
}

// The pilots' overheard messages and acknowledgements draw from a stream of
// their own: without them a seed gives the bytes it gave before they came.
TEST(TrafficGenerator, OverheardFramesLeaveTheRestOfASeedAlone)
{
    EXPECT_EQ(fingerprint(1, false, 3600, false), 6691027975085294250ULL);
}

// Ten simulated minutes of clean traffic: every line is one the receiver
// logs as it was sent, the window's decoder shows every frame of the types it
// knows, and the traffic has what a busy take-off has.
TEST(TrafficGenerator, CleanTrafficIsRealisticAndWellFormed)
{
    TrafficGenerator generator(1, false);
    std::map<std::string, std::set<unsigned>> typesByDevice;
    std::set<std::string> named;
    int messages = 0, weather = 0, statusLines = 0, frames = 0, shown = 0;
    while (generator.secondsSimulated() < 600) {
        const TrafficLine line = generator.next();
        const std::string& bytes = line.bytes;
        ASSERT_GE(bytes.size(), 2u);
        ASSERT_LE(bytes.size(), 256u) << bytes;
        ASSERT_EQ(bytes.front(), '#');
        ASSERT_EQ(bytes.find('\n'), bytes.size() - 1) << bytes;
        ASSERT_EQ(bytes.find_first_of(std::string("\r\0", 2)), std::string::npos) << bytes;
        ASSERT_EQ(line.frame, bytes.rfind("#FNF ", 0) == 0) << bytes;
        if (!line.frame) {
            ++statusLines;
            continue;
        }
        ++frames;

        Received received(bytes);
        const auto header = display::parseFrameHeader(received.line());
        ASSERT_TRUE(header.has_value()) << bytes;
        const std::string device = std::string(header->manufacturer.data()) + ":" + header->deviceId.data();
        Received again(bytes);
        const auto display = display::decodeFrameLine(again.line());
        // The window shows types 1 to 4 only; the others pass it by.
        ASSERT_EQ(display.has_value(), header->frameType >= 1 && header->frameType <= 4) << bytes;
        if (!display) continue;
        ++shown;
        const std::string text(display->view());
        switch (header->frameType) {
        case fanet::frame_type::kTracking: {
            // The window shows the 11-byte form; the longer ones are "wrong
            // data" to it, as from real devices that send them.
            ASSERT_EQ(text.rfind(
                          header->payloadLength == 11 ? "Tracking from " : display::trackingWrongDataText, 0),
                      0u)
                << bytes;
            const double latitude = display::position24(header->payloadText) / fanet::kLatitudeUnitsPerDegree;
            const double longitude =
                display::position24(header->payloadText.substr(6)) / fanet::kLongitudeUnitsPerDegree;
            EXPECT_NEAR(latitude, 45.81, 0.2) << text;
            EXPECT_NEAR(longitude, 6.25, 0.3) << text;
            const unsigned word = payloadByte(*header, 6) | payloadByte(*header, 7) << 8;
            const double altitude = (word & 0x7FF) * ((word & 0x800) ? 4.0 : 1.0);
            EXPECT_GE(altitude, 440) << text;
            EXPECT_LE(altitude, 3600) << text;
            typesByDevice[device].insert(word >> 12 & 7);
            break;
        }
        case fanet::frame_type::kName:
            EXPECT_EQ(text.rfind("Name from " + device + " '", 0), 0u) << text;
            EXPECT_GT(text.size(), device.size() + 13) << text;
            named.insert(device);
            break;
        case fanet::frame_type::kMessage:
            ++messages;
            break;
        case fanet::frame_type::kService:
            ASSERT_EQ(text.rfind(payloadByte(*header, 0) == 0x78 ? "Weatherinfo from "
                                                                 : display::weatherUnknownDataText,
                                 0),
                      0u)
                << text;
            weather += payloadByte(*header, 0) == 0x78;
            break;
        default:
            ADD_FAILURE() << "unexpected frame type in " << bytes;
        }
    }
    std::set<unsigned> types;
    for (const auto& [device, deviceTypes] : typesByDevice) {
        EXPECT_EQ(deviceTypes.size(), 1u) << device << " changed its aircraft type";
        types.insert(*deviceTypes.begin());
        EXPECT_TRUE(named.count(device)) << device << " never sent its name";
    }
    EXPECT_EQ(types, (std::set<unsigned>{1, 2, 3, 4, 5, 6})) << "paraglider to helicopter";
    EXPECT_GE(messages, 1);
    EXPECT_GE(weather, 55);
    EXPECT_GE(statusLines, 5);
    // About seven frame lines a simulated second, so --rate 10 is a little faster than real time,
    // and most of them something the window shows.
    EXPECT_GT(frames, 600 * 5);
    EXPECT_LT(frames, 600 * 12);
    EXPECT_GT(shown, frames * 9 / 10);
}

// Tracking from one aircraft moves by no more than it can fly in between.
TEST(TrafficGenerator, AircraftFlyContinuousPaths)
{
    TrafficGenerator generator(5, false);
    std::map<std::string, std::pair<double, double>> last;
    while (generator.secondsSimulated() < 300) {
        const TrafficLine line = generator.next();
        Received received(line.bytes);
        const auto header = display::parseFrameHeader(received.line());
        if (!header || header->frameType != fanet::frame_type::kTracking) continue;
        const std::string device = std::string(header->manufacturer.data()) + ":" + header->deviceId.data();
        const double north =
            display::position24(header->payloadText) / fanet::kLatitudeUnitsPerDegree * 111320.0;
        const double east =
            display::position24(header->payloadText.substr(6)) / fanet::kLongitudeUnitsPerDegree * 77600.0;
        const auto previous = last.find(device);
        if (previous != last.end()) {
            // 7 s at 250 km/h, the fastest of them, with a few dropped fixes.
            EXPECT_LT(std::hypot(north - previous->second.first, east - previous->second.second), 500.0)
                << device << " jumped";
        }
        last[device] = {north, east};
    }
}

TEST(TrafficGenerator, NoiseMixesInEveryKindOfDamage)
{
    TrafficGenerator generator(3, true);
    bool overlong = false, nul = false, cr = false, crlf = false, lowerCase = false, beforeHash = false,
         highBit = false, unterminated = false, wrongLength = false, nonHex = false;
    int good = 0;
    for (int i = 0; i < 20000; ++i) {
        const std::string bytes = generator.next().bytes;
        overlong |= bytes.size() > 256;
        nul |= bytes.find('\0') != std::string::npos;
        cr |= bytes.find('\r') != std::string::npos && bytes.find("\r\n") == std::string::npos;
        crlf |= bytes.size() > 2 && bytes.compare(bytes.size() - 2, 2, "\r\n") == 0 && bytes[0] == '#';
        lowerCase |= bytes.rfind("#fnf ", 0) == 0;
        beforeHash |= !bytes.empty() && bytes[0] != '#' && bytes.find('#') != std::string::npos;
        highBit |= bytes.find_first_of("\x80\x90\xA0\xB0\xC0\xD0\xE0\xF0\xFF") != std::string::npos;
        unterminated |= bytes.empty() || bytes.back() != '\n';
        if (bytes.rfind("#FNF ", 0) != 0 || bytes.size() > 256 || bytes.back() != '\n') continue;
        const std::size_t payload = payloadStart(bytes);
        // The length field (between the fifth and sixth comma) against the
        // payload's digits.
        if (payload != std::string::npos) {
            const std::size_t lengthStart = bytes.rfind(',', payload - 2) + 1;
            const std::string field = bytes.substr(lengthStart, payload - 1 - lengthStart);
            char* end = nullptr;
            const unsigned long length = std::strtoul(field.c_str(), &end, 16);
            wrongLength |= end == field.c_str() + field.size() && length * 2 != bytes.size() - 1 - payload;
        }
        Received received(bytes);
        const auto display = display::decodeFrameLine(received.line());
        if (!display) continue;
        const std::string text(display->view());
        nonHex |= payload != std::string::npos &&
                  bytes.find_first_not_of("0123456789ABCDEF\n", payload) != std::string::npos;
        good += text.find("Tracking from ") == 0;
    }
    EXPECT_TRUE(overlong);
    EXPECT_TRUE(nul);
    EXPECT_TRUE(cr);
    EXPECT_TRUE(crlf);
    EXPECT_TRUE(lowerCase);
    EXPECT_TRUE(beforeHash);
    EXPECT_TRUE(highBit);
    EXPECT_TRUE(unterminated);
    EXPECT_TRUE(wrongLength);
    EXPECT_TRUE(nonHex);
    EXPECT_GT(good, 5000); // damage is mixed in, not instead of the traffic
}

} // namespace
} // namespace tarvo::sim
