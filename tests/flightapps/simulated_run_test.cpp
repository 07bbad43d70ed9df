#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "flightapps/flight_feed.h"
#include "sim/traffic_generator.h"
#include "tests/flightapps/decoders.h"

namespace tarvo::flightapps {
namespace {

constexpr record::TimeMs t0 = 1'800'000'000'000;

bool isUpperHex(const std::string& text)
{
    return !text.empty() && text.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

// Ten simulated minutes of a busy take-off, with damaged lines mixed in,
// through the real decoder and traffic state into the feed; every sentence,
// datagram and line it sends is read back by the readers written from the
// published descriptions and held against what the run received.
TEST(SimulatedRun, EverySentenceDatagramAndLineReadsBack)
{
    traffic::TrafficState state;
    std::vector<std::string> nmea;
    std::vector<std::vector<gdl90::Bytes>> gdl90;
    std::vector<std::string> lines;
    FlightFeedOutputs outputs;
    outputs.nmea = [&](std::shared_ptr<const std::string> bytes, std::size_t) { nmea.push_back(*bytes); };
    outputs.fanetLines = [&](std::shared_ptr<const std::string> bytes, std::size_t) {
        lines.push_back(*bytes);
    };
    outputs.gdl90 = [&](const std::vector<gdl90::Bytes>& datagrams) { gdl90.push_back(datagrams); };
    FlightFeed flights(state, outputs);

    sim::TrafficGenerator generator(28, true);
    std::vector<std::string> frameLines;
    std::optional<OwnPosition> own;
    std::uint64_t second = 0;
    std::size_t checkedPflaa = 0;
    std::size_t checkedReports = 0;
    while (generator.secondsSimulated() < 600) {
        const sim::TrafficLine line = generator.next();
        if (generator.secondsSimulated() != second) {
            second = generator.secondsSimulated();
            const record::TimeMs now = t0 + static_cast<record::TimeMs>(second) * 1000;
            state.tick(now);
            flights.tick(now);
            if (nmea.empty()) continue;

            // The second's NMEA: every sentence whole, every field in range.
            std::string error;
            std::set<std::string> ids;
            std::size_t announced = 0;
            for (const auto& text : testing::splitLines(nmea.back())) {
                const auto s = testing::readSentence(text, error);
                ASSERT_TRUE(s) << error << ": " << text;
                const auto& f = s->fields;
                if (f[0] == "PFLAU") announced = std::stoul(f[1]);
                if (f[0] != "PFLAA") continue;
                ASSERT_EQ(f.size(), 12u) << text;
                EXPECT_EQ(f[1], "0");
                for (const std::string& metres : {f[2], f[3]}) {
                    EXPECT_GE(std::stol(metres), -32768) << text;
                    EXPECT_LE(std::stol(metres), 32767) << text;
                }
                EXPECT_EQ(f[5], "2");
                EXPECT_EQ(f[6].size(), 6u);
                EXPECT_TRUE(isUpperHex(f[6])) << text;
                EXPECT_GE(std::stoi(f[7]), 0);
                EXPECT_LE(std::stoi(f[7]), 359);
                EXPECT_GE(std::stoi(f[9]), 0);
                EXPECT_LE(std::abs(std::stod(f[10])), 32.7);
                EXPECT_EQ(f[11].size(), 1u);
                EXPECT_TRUE(isUpperHex(f[11]));
                ids.insert(f[6]);
                // Against the record: the aircraft was heard, recently, and
                // lies within its own speed of where it said it was.
                const fanet::Address address{
                    static_cast<std::uint8_t>(std::stoul(f[6].substr(0, 2), nullptr, 16)),
                    static_cast<std::uint16_t>(std::stoul(f[6].substr(2), nullptr, 16))};
                const auto entry = state.entries().find(address);
                ASSERT_NE(entry, state.entries().end()) << text;
                const traffic::Entry& heard = entry->second;
                ASSERT_TRUE(heard.position);
                const double age = static_cast<double>(now - heard.lastPosition) / 1000.0;
                EXPECT_LE(age, 15.0);
                const Offset reported = offsetBetween({own->lat_deg, own->lon_deg}, *heard.position);
                const double moved =
                    std::hypot(std::stod(f[2]) - reported.north_m, std::stod(f[3]) - reported.east_m);
                EXPECT_LE(moved, *heard.speed_kmh / 3.6 * age + 1.5) << text;
                ++checkedPflaa;
            }
            EXPECT_EQ(announced, std::min<std::size_t>(ids.size(), 99));

            // The same second's GDL90: framed, checked, the same aircraft.
            std::set<std::string> reported;
            for (const auto& datagram : gdl90.back()) {
                EXPECT_LE(datagram.size(), 1400u);
                const auto messages = testing::readFrames(datagram, error);
                ASSERT_TRUE(messages) << error;
                for (const auto& m : *messages) {
                    if (m[0] != 20) continue;
                    const auto r = testing::readReport(m);
                    ASSERT_TRUE(r);
                    for (const char c : r->callSign)
                        EXPECT_TRUE(c == ' ' || std::isdigit(static_cast<unsigned char>(c)) ||
                                    (c >= 'A' && c <= 'Z'))
                            << r->callSign;
                    char id[7];
                    std::snprintf(id, sizeof id, "%06X", r->address);
                    reported.insert(id);
                    ++checkedReports;
                }
            }
            EXPECT_EQ(reported, ids);
        }
        std::string text = line.bytes;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        const fanet::Decoded decoded = fanet::decodeLine(text);
        const record::Record record{text, t0 + static_cast<record::TimeMs>(second) * 1000, decoded};
        state.consume(record);
        flights.consume(record);
        const auto* frame = std::get_if<fanet::Frame>(&decoded);
        if (frame == nullptr) continue;
        frameLines.push_back(text + "\n");
        if (const auto* tracking = std::get_if<fanet::Tracking>(&frame->body); tracking && !own) {
            own = OwnPosition{tracking->position.lat_deg,
                              tracking->position.lon_deg,
                              600.0,
                              0.0,
                              std::nullopt,
                              std::nullopt,
                              false};
            flights.setOwnPosition(own);
        }
    }
    EXPECT_GT(checkedPflaa, 1000u);
    EXPECT_GT(checkedReports, 1000u);
    // Each frame's line as received, and nothing else: the damaged lines stay.
    EXPECT_EQ(lines, frameLines);
}

} // namespace
} // namespace tarvo::flightapps
