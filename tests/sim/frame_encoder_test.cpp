/*
 * Checks the simulator's frame encoder against the receiver's own decoder and header parser. Each
 * test builds a frame line from FrameFields and an encoded payload, then either compares the exact
 * text or runs it through the display decoder and compares the shown line. from() sets only the
 * source address and type, so every other header field keeps its default, which the exact lines
 * show as broadcast 1 and signature 0. Random inputs come from seeded Random objects, so every
 * round trip repeats identically.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "display/display_decoders.h"
#include "display/frame_parser.h"
#include "fanet/encode.h"
#include "sim/random.h"

namespace tarvo::sim {
namespace {

using fanet::AircraftType;
using fanet::encodeFrameLine;
using fanet::FrameFields;
namespace frame_type = fanet::frame_type;

// Runs a line through the receiver's decoder as the receive loop would hand
// it over: in a writable buffer with a NUL after it.
std::optional<std::string> decoded(const std::string& line)
{
    // Copies the line into a writable buffer and appends a NUL, as the receive loop hands lines
    // over; the length passed still excludes that NUL.
    std::vector<char> buffer(line.begin(), line.end());
    buffer.push_back('\0');
    const auto display = display::decodeFrameLine(receive::ReceivedLine{buffer.data(), line.size()});
    // An empty optional means the decoder made no display line for this frame, which the
    // ground-tracking test relies on.
    if (!display) return std::nullopt;
    return std::string(display->view());
}

FrameFields from(std::uint8_t manufacturer, std::uint16_t deviceId, std::uint8_t type)
{
    FrameFields fields;
    fields.src = {manufacturer, deviceId};
    fields.type = type;
    return fields;
}

// Pins the wire format: "#FNF ", then manufacturer, device, broadcast flag, signature, type and
// payload length in uppercase hex without leading zeros, then the payload as two hex digits per
// byte, then a newline.
TEST(FrameEncoder, WritesTheReceiversFrameLine)
{
    fanet::TrackingFix fix;
    fix.latitude = 47.0;
    fix.longitude = 11.0;
    fix.aircraftType = AircraftType::Paraglider;
    fix.onlineTracking = false;
    // The payload here is 22 hex digits, that is 11 bytes, which the length field shows as B.
    EXPECT_EQ(encodeFrameLine(from(1, 0x2B5, frame_type::kTracking), fanet::encodeTracking(fix)),
              "#FNF 1,2B5,1,0,1,B,0AD84279D2070010000000\n");

    FrameFields fields = from(0xFB, 0xABCD, frame_type::kName);
    fields.broadcast = false;
    fields.signature = 0x1A2B3C4D;
    EXPECT_EQ(encodeFrameLine(fields, fanet::encodeName("Hi")), "#FNF FB,ABCD,0,1A2B3C4D,2,2,4869\n");
    // Even with an empty payload the line keeps its last comma, so all seven fields are present.
    EXPECT_EQ(encodeFrameLine(from(0, 0, 0), std::vector<std::uint8_t>{}), "#FNF 0,0,1,0,0,0,\n");
    // In this overload the type is a separate argument: the fields hold type 1, but the line
    // carries C, the 12 passed here.
    EXPECT_EQ(encodeFrameLine(from(1, 2, 1), 12, std::vector<std::uint8_t>{0xAB}), "#FNF 1,2,1,0,1,C,AB\n");
}

// Each case expects the decoder to show the type's name, the source address and the position to
// four decimals in nine-wide fields.
TEST(FrameEncoder, TrackingDecodesToTheEncodedPositionAndType)
{
    struct Case {
        double latitude;
        double longitude;
        AircraftType type;
        const char* expected;
    };
    const Case cases[] = {
        {47.0, 11.0, AircraftType::Paraglider, "Tracking from Paraglider 1:2B5 at Pos   47.0000   11.0000"},
        {-33.5, -70.5, AircraftType::Glider, "Tracking from Glider 1:2B5 at Pos  -33.5000  -70.5000"},
        {45.8136, 6.2458, AircraftType::Hangglider,
         "Tracking from Hangglider 1:2B5 at Pos   45.8136    6.2458"},
        {90.0, 180.0, AircraftType::Other, "Tracking from ??? 1:2B5 at Pos   90.0000  180.0000"},
        {-90.0, -180.0, AircraftType::Uav, "Tracking from UAV 1:2B5 at Pos  -90.0000 -180.0000"},
        {0.0, -0.0001, AircraftType::Balloon, "Tracking from Balloon 1:2B5 at Pos    0.0000   -0.0001"},
        // Beyond 24 bits: the nearest value the field holds.
        {100.0, -200.0, AircraftType::Powered,
         "Tracking from Powered Aircraft 1:2B5 at Pos   90.0007 -180.0015"},
        {-1e9, 1e9, AircraftType::Helicopter, "Tracking from Helicopter 1:2B5 at Pos  -90.0007  180.0014"},
    };
    for (const Case& c : cases) {
        fanet::TrackingFix fix;
        fix.latitude = c.latitude;
        fix.longitude = c.longitude;
        fix.aircraftType = c.type;
        // Altitude, speed, climb and heading are set to large values, yet the expected text shows
        // only type and position, so those two must come through untouched beside them.
        fix.altitudeMetres = 9000;
        fix.speedKmh = 400;
        fix.climbMetresPerSecond = -40;
        fix.headingDegrees = 359;
        EXPECT_EQ(decoded(encodeFrameLine(from(1, 0x2B5, frame_type::kTracking), fanet::encodeTracking(fix))),
                  c.expected)
            << c.latitude << " " << c.longitude;
    }
}

// Covers all eight aircraft types, with altitudes on both sides of 2048 and online tracking on,
// and requires the decoded type name to stay the same. The names array is indexed by the type's
// numeric value, 0 to 7.
TEST(FrameEncoder, EveryAircraftTypeSurvivesTheOtherBits)
{
    const char* names[] = {"???",    "Paraglider",       "Hangglider", "Balloon",
                           "Glider", "Powered Aircraft", "Helicopter", "UAV"};
    for (unsigned type = 0; type < 8; ++type) {
        for (double altitude : {0.0, 2047.0, 2048.0, 8188.0}) {
            fanet::TrackingFix fix;
            fix.aircraftType = static_cast<AircraftType>(type);
            fix.altitudeMetres = altitude;
            fix.onlineTracking = true;
            // The position is left at its default, which the expected text shows as 0.0000 for
            // both coordinates.
            const std::string expected =
                std::string("Tracking from ") + names[type] + " 7:1 at Pos    0.0000    0.0000";
            EXPECT_EQ(decoded(encodeFrameLine(from(7, 1, frame_type::kTracking), fanet::encodeTracking(fix))),
                      expected);
        }
    }
}

// Any latitude and longitude with four decimals comes back as it went in:
// one unit is well under half of the last shown decimal.
TEST(FrameEncoder, PositionsRoundTripAtTheShownPrecision)
{
    Random random(2024);
    for (int i = 0; i < 5000; ++i) {
        // Subtracting 900000 centres the draw on zero. After division by 10000, 900000 units are
        // 90.0000 degrees, so latitudes reach the poles, and longitudes, offset by 1800000, reach
        // ±180.
        const auto latUnits = static_cast<long long>(random.below(1800001)) - 900000;
        const auto lonUnits = static_cast<long long>(random.below(3600001)) - 1800000;
        fanet::TrackingFix fix;
        fix.latitude = static_cast<double>(latUnits) / 10000.0;
        fix.longitude = static_cast<double>(lonUnits) / 10000.0;
        char expected[96];
        // The %9.4f format matches the decoder's layout, so the expected text is built from the
        // exact four-decimal value in the same way.
        std::snprintf(expected, sizeof expected, "Tracking from ??? 1:2B5 at Pos %9.4f %9.4f", fix.latitude,
                      fix.longitude);
        // ASSERT stops at the first mismatch instead of reporting up to 5000 failures. The unit
        // counts streamed with it identify the case.
        ASSERT_EQ(decoded(encodeFrameLine(from(1, 0x2B5, frame_type::kTracking), fanet::encodeTracking(fix))),
                  expected)
            << latUnits << " " << lonUnits;
    }
}

TEST(FrameEncoder, NamesAndMessagesDecodeToTheirText)
{
    // Names and messages decode to their text in single quotes, empty ones included.
    EXPECT_EQ(decoded(encodeFrameLine(from(1, 0x2B5, frame_type::kName), fanet::encodeName("Anna Berger"))),
              "Name from 1:2B5 'Anna Berger'");
    EXPECT_EQ(decoded(encodeFrameLine(from(0x11, 0xFFFF, frame_type::kName), fanet::encodeName(""))),
              "Name from 11:FFFF ''");
    EXPECT_EQ(decoded(encodeFrameLine(from(1, 0x2B5, frame_type::kMessage),
                                      fanet::encodeMessage("Landing at the field"))),
              "Message from 1:2B5 'Landing at the field'");
    // The second argument, 0x55, does not appear in the decoded line; only the empty text does.
    EXPECT_EQ(decoded(encodeFrameLine(from(1, 0x2B5, frame_type::kMessage), fanet::encodeMessage("", 0x55))),
              "Message from 1:2B5 ''");
    const std::string latin1 = "Ren\xE9 M\xFCller";
    // The bytes above 0x7F must pass through unchanged, with no conversion on either side.
    EXPECT_EQ(decoded(encodeFrameLine(from(1, 0x2B5, frame_type::kName), fanet::encodeName(latin1))),
              "Name from 1:2B5 '" + latin1 + "'");
}

TEST(FrameEncoder, WeatherDecodesToTheEncodedReadings)
{
    struct Case {
        fanet::WeatherReading reading;
        const char* expected;
    };
    // The degree sign is the byte 0xB0. The window reads the pressure in
    // 0.01 hPa where FANET sends 0.1 hPa, so it shows 430 + (p - 430) / 10.
    const Case cases[] = {
        {{47.0, 11.0, 22.5, 90, 3.0, 5.0, 50, 430.25},
         "Weatherinfo from FB:1234 at Pos   47.0000   11.0000  22.5\xB0"
         "C   88\xB0   3.0km/h   5.0km/h 50.0%  430.0hPa"},
        {{-33.5, -70.5, -0.5, 0, 25.4, 127, 100, 1013.25},
         "Weatherinfo from FB:1234 at Pos  -33.5000  -70.5000  -0.5\xB0"
         "C    0\xB0  25.4km/h 127.0km/h 100.0%  488.3hPa"},
        {{0, 0, -64, 359, 0, 25.6, 0, 430},
         "Weatherinfo from FB:1234 at Pos    0.0000    0.0000 -64.0\xB0"
         "C  330\xB0   0.0km/h  26.0km/h  0.0%  430.0hPa"},
        {{45.8136, 6.2458, 63.5, 180, 130, 0.3, 45.3, 850.07},
         "Weatherinfo from FB:1234 at Pos   45.8136    6.2458  63.5\xB0"
         "C  176\xB0 127.0km/h   0.4km/h 45.2%  472.0hPa"},
        // Out of range: clamped to what the bytes hold.
        {{10, 10, 80, -22.5, -3, 1000, 150, 2000},
         "Weatherinfo from FB:1234 at Pos   10.0000   10.0000  63.5\xB0"
         "C  330\xB0   0.0km/h 127.0km/h 102.0%  587.0hPa"},
        {{10, 10, -80, 22.5, 1.0, 2.2, 0.2, 100},
         "Weatherinfo from FB:1234 at Pos   10.0000   10.0000 -64.0\xB0"
         "C   22\xB0   1.0km/h   2.2km/h  0.4%  430.0hPa"},
    };
    // A worked example of the pressure rule: 1013.25 hPa gives 430 + 583.25 / 10 = 488.3, the
    // second case's shown value. Out-of-range temperatures come back clamped to 63.5 or -64.0.
    for (const Case& c : cases) {
        const auto payload = fanet::encodeService(c.reading);
        // Every weather payload must be 14 bytes, whatever the readings.
        ASSERT_EQ(payload.size(), 14u);
        // The first byte must be 0x78 in every case, independent of the readings.
        EXPECT_EQ(payload[0], 0x78);
        EXPECT_EQ(decoded(encodeFrameLine(from(0xFB, 0x1234, frame_type::kService), payload)), c.expected);
    }
}

// For 300 random headers and payloads, the parser must return manufacturer and device as uppercase
// hex text, the type byte, the length and every payload byte.
TEST(FrameEncoder, HeaderAndPayloadBytesComeBackThroughTheParser)
{
    Random random(7);
    for (int i = 0; i < 300; ++i) {
        const auto manufacturer = static_cast<std::uint8_t>(random.below(256));
        const auto deviceId = static_cast<std::uint16_t>(random.below(65536));
        const auto type = static_cast<std::uint8_t>(random.below(256));
        std::vector<std::uint8_t> payload(random.index(116));
        for (auto& b : payload)
            b = static_cast<std::uint8_t>(random.below(256));
        std::string line = encodeFrameLine(from(manufacturer, deviceId, type), payload);
        // With a 115-byte payload and the widest header values, the line is 23 header characters,
        // 230 hex digits and a newline, 254 in all.
        ASSERT_LE(line.size(), 256u);

        std::vector<char> buffer(line.begin(), line.end());
        buffer.push_back('\0');
        const auto header = display::parseFrameHeader(receive::ReceivedLine{buffer.data(), line.size()});
        ASSERT_TRUE(header.has_value()) << line;
        char manufacturerText[8];
        char deviceText[8];
        // %X gives uppercase hex with no leading zeros, the form the parser is expected to return,
        // so manufacturer 0x0A must read "A".
        std::snprintf(manufacturerText, sizeof manufacturerText, "%X", static_cast<unsigned>(manufacturer));
        std::snprintf(deviceText, sizeof deviceText, "%X", static_cast<unsigned>(deviceId));
        EXPECT_STREQ(header->manufacturer.data(), manufacturerText);
        EXPECT_STREQ(header->deviceId.data(), deviceText);
        EXPECT_EQ(header->frameType, type);
        EXPECT_EQ(header->payloadLength, payload.size());
        // ASSERT stops at the first wrong byte; the line and byte index are streamed with the
        // failure.
        for (std::size_t k = 0; k < payload.size(); ++k)
            ASSERT_EQ(payloadByte(*header, k), payload[k]) << line << " byte " << k;
    }
}

TEST(FrameEncoder, GroundTrackingIsAFrameWithoutDisplayLine)
{
    // The first six payload bytes equal those of the tracking payload for the same 47, 11 position
    // in the first test.
    const auto payload = fanet::encodeGroundTracking(47.0, 11.0, fanet::GroundState::LandedWell);
    EXPECT_EQ(fanet::hexBytes(payload), "0AD84279D20791");
    // The decoder makes no display line for this frame type, so decoded returns an empty optional.
    EXPECT_EQ(decoded(encodeFrameLine(from(1, 0x2B5, frame_type::kGroundTracking), payload)), std::nullopt);
}

} // namespace
} // namespace tarvo::sim
