/*
 * Tests the FANET encoders. The field:: helpers pack single values into bytes, and each encode
 * function builds a frame type's payload from a report struct. encodeFrameLine then wraps a
 * payload into the text line a receiver writes, and transmitCommand into the "#FNT" command a
 * module takes, with payload bytes as upper-case hex and lengths in hex without leading zeros. The
 * line helper builds a frame from an address and type and drops the final LF so whole lines can be
 * compared. Most cases pin clamping at a field's limits and the switch to a coarser scale once a
 * value no longer fits.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fanet/encode.h"
#include "fanet/encode_fields.h"

// The encoders against the FANET test vectors (the lines of
// /work/shared/fanet-protocol.md's table, byte for byte) and against payloads
// worked out by hand from the protocol's field layouts.
namespace tarvo::fanet {
namespace {

// Only the source, type and broadcast flag are set; every other field keeps its default.
std::string line(std::uint8_t manufacturer, std::uint16_t device, std::uint8_t type,
                 const std::vector<std::uint8_t>& payload, bool broadcast = true)
{
    FrameFields fields;
    fields.src = {manufacturer, device};
    fields.type = type;
    fields.broadcast = broadcast;
    std::string text = encodeFrameLine(fields, payload);
    text.pop_back(); // the LF
    return text;
}

// What a receiver writes for a frame it overheard on its way to another
// station: three more fields, hex without leading zeros like the others.
TEST(ProtocolEncoder, PromiscuousLinesEndWithTheDestination)
{
    // With broadcast false and a destination, three fields follow the payload: destination
    // manufacturer, destination device and the ack flag. A zero destination and an empty payload
    // still give all three, with an empty payload field between two commas.
    FrameFields fields;
    fields.src = {0x11, 0x2B5};
    fields.broadcast = false;
    fields.type = frame_type::kMessage;
    fields.dest = Address{0x08, 0x4C};
    fields.ackRequested = true;
    EXPECT_EQ(encodeFrameLine(fields, encodeMessage("Yes")), "#FNF 11,2B5,0,0,3,4,00596573,8,4C,1\n");
    fields.type = frame_type::kAck;
    fields.dest = Address{0, 0};
    fields.ackRequested = false;
    EXPECT_EQ(encodeFrameLine(fields, std::vector<std::uint8_t>{}), "#FNF 11,2B5,0,0,0,0,,0,0,0\n");
}

// The module's transmit command, as in its own examples.
TEST(ProtocolEncoder, TransmitCommands)
{
    // The command fields are type, destination manufacturer, destination device, forward flag, ack
    // flag, payload length and payload. A message payload starts with a 0 byte before its text, so
    // "Hello" is 6 bytes.
    Transmission broadcast;
    broadcast.type = frame_type::kMessage;
    EXPECT_EQ(transmitCommand(broadcast, encodeMessage("Hello")), "#FNT 3,0,0,0,0,6,0048656C6C6F\n");

    Transmission toPilot = broadcast;
    toPilot.dest = Address{0x11, 0x1FE3};
    toPilot.ackRequired = true;
    EXPECT_EQ(transmitCommand(toPilot, encodeMessage("Hello")), "#FNT 3,11,1FE3,0,1,6,0048656C6C6F\n");

    Transmission name;
    name.type = frame_type::kName;
    name.forward = true;
    EXPECT_EQ(transmitCommand(name, encodeName("Forclaz")), "#FNT 2,0,0,1,0,7,466F72636C617A\n");
    EXPECT_EQ(transmitCommand(name, {}), "#FNT 2,0,0,1,0,0,\n");

    // The module refuses 128 bytes or more ("frm too long").
    const std::vector<std::uint8_t> longest(kMaxTransmitPayload, 0xAB);
    const auto sent = transmitCommand(name, longest);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->substr(0, 17), "#FNT 2,0,0,1,0,7F");
    // The length field 7F puts the limit at 127 bytes. The line is the 18 characters up to and
    // including the comma after the length, two hex characters per byte, then the LF.
    EXPECT_EQ(sent->size(), 18 + 2 * kMaxTransmitPayload + 1);
    EXPECT_EQ(transmitCommand(name, std::vector<std::uint8_t>(kMaxTransmitPayload + 1)), std::nullopt);
}

// A tracking payload is 11 bytes (length B) without the optional fields and 13 (length D) with
// turn rate and QNE offset.
TEST(ProtocolEncoder, TrackingMatchesTheVectors)
{
    TrackingFix plain;
    plain.latitude = 47.182199;
    plain.longitude = 8.521061;
    plain.aircraftType = AircraftType::Paraglider;
    plain.onlineTracking = false;
    plain.altitudeMetres = 441;
    plain.headingDegrees = 196.875;
    EXPECT_EQ(line(0x20, 0xC9E, frame_type::kTracking, encodeTracking(plain)),
              "#FNF 20,C9E,1,0,1,B,601A43330F06B91100008C");

    TrackingFix full;
    full.latitude = 45.812340;
    full.longitude = 6.256786;
    full.aircraftType = AircraftType::Hangglider;
    full.onlineTracking = true;
    full.altitudeMetres = 5000;
    full.speedKmh = 120;
    full.climbMetresPerSecond = -2.3;
    full.headingDegrees = 270;
    full.turnRateDegreesPerSecond = -12;
    full.qneOffsetMetres = 100;
    EXPECT_EQ(line(0x11, 0x2B5, frame_type::kTracking, encodeTracking(full)),
              "#FNF 11,2B5,1,0,1,D,A12741017304E2ACB069C05099");

    // A turn rate alone makes 12 bytes; a QNE offset alone needs the turn
    // rate's byte before it, sent as 0.
    full.qneOffsetMetres.reset();
    EXPECT_EQ(hexBytes(encodeTracking(full)), "A12741017304E2ACB069C050");
    full.turnRateDegreesPerSecond.reset();
    full.qneOffsetMetres = -3;
    // -3 m as a 7-bit two's complement is 128 - 3 = 125 = 0x7D.
    EXPECT_EQ(hexBytes(encodeTracking(full)), "A12741017304E2ACB069C0007D");
}

// The bits the decoder does not show, laid out as FANET has them.
TEST(ProtocolEncoder, TrackingCarriesAltitudeSpeedClimbAndHeading)
{
    struct Case {
        double altitude, speed, climb, heading;
        bool online;
        std::uint8_t b6, b7, b8, b9, b10;
    };
    // Altitude 1250 is 0x4E2. Byte 6 holds E2, and byte 7 holds the 4 in bits 0..2, balloon's 3 in
    // bits 4..6 and the online bit 7, making 0xB4. Speed counts 0.5 km/h (36 gives 72), climb 0.1
    // m/s (2.5 gives 25), and heading 360/256 degrees (90 gives 64). Beyond the plain range, bit 3
    // of byte 7 selects altitude ×4, and bit 7 of the speed or climb byte selects ×5: 3000 m gives
    // 750 = 0x2EE.
    const Case cases[] = {
        {0, 0, 0, 0, false, 0x00, 0x30, 0x00, 0x00, 0x00},
        {1250, 36, 2.5, 90, true, 0xE2, 0xB4, 72, 25, 64},       // balloon (3) in bits 12..14, online bit 15
        {2047, 63.5, 6.3, 180, false, 0xFF, 0x37, 127, 63, 128}, // largest plain values
        {3000, 200, -2.5, 359, false, 0xEE, 0x3A, 0x80 | 80, 0x67, 255}, // x4 altitude, x5 speed
        {9999, 999, 10, 359.9, false, 0xFF, 0x3F, 0xFF, 0x80 | 20, 0},   // clamped; 360 wraps to 0
        {-50, -5, -10, -90, false, 0x00, 0x30, 0x00, 0x80 | 0x6C, 192},  // -20 x5 as 7-bit two's complement
        {100, 10, -6.4, 720.0, false, 0x64, 0x30, 20, 0x40, 0},
    };
    for (const Case& c : cases) {
        TrackingFix fix;
        fix.aircraftType = AircraftType::Balloon;
        fix.altitudeMetres = c.altitude;
        fix.speedKmh = c.speed;
        fix.climbMetresPerSecond = c.climb;
        fix.headingDegrees = c.heading;
        fix.onlineTracking = c.online;
        const std::vector<std::uint8_t> expected{0, 0, 0, 0, 0, 0, c.b6, c.b7, c.b8, c.b9, c.b10};
        EXPECT_EQ(encodeTracking(fix), expected) << c.altitude << " " << c.speed << " " << c.climb;
    }
}

TEST(ProtocolEncoder, TurnRateAndQneOffsetUseTheirScaleOfFour)
{
    struct Case {
        double turn, qne;
        std::uint8_t turnByte, qneByte;
    };
    const Case cases[] = {
        {0, 0, 0x00, 0x00},
        {15.75, 63, 0x3F, 0x3F},                 // largest plain values
        {-16, -64, 0x40, 0x40},                  // smallest plain values
        {16, 64, 0x80 | 16, 0x80 | 16},          // one past: x4
        {-16.25, -65, 0x80 | 0x70, 0x80 | 0x70}, // -65 units do not fit: -16.25 x4 rounds to -16
        {63, 252, 0x80 | 63, 0x80 | 63},         // largest x4
        {99, 999, 0x80 | 63, 0x80 | 63},         // clamped
        {-99, -999, 0xC0, 0xC0},                 // -64 x4
        {3.1, 10.4, 12, 10},                     // rounded to 0.25 degrees/s and 1 m
    };
    for (const Case& c : cases) {
        TrackingFix fix;
        fix.turnRateDegreesPerSecond = c.turn;
        fix.qneOffsetMetres = c.qne;
        const auto payload = encodeTracking(fix);
        // Setting a QNE offset here makes 13 bytes, with the turn-rate byte at index 11 and the
        // QNE byte at index 12.
        ASSERT_EQ(payload.size(), 13u);
        EXPECT_EQ(payload[11], c.turnByte) << c.turn;
        EXPECT_EQ(payload[12], c.qneByte) << c.qne;
    }
}

// Ground tracking is the six position bytes plus one byte for the state. A name is sent as its raw
// Windows-1252 bytes. A message gets its leading 0 byte. An empty non-broadcast frame leaves the
// payload field empty.
TEST(ProtocolEncoder, GroundNameAndMessageMatchTheVectors)
{
    EXPECT_EQ(line(0x11, 0x1FE3, frame_type::kGroundTracking,
                   encodeGroundTracking(47.182660, 8.520889, GroundState::Walking)),
              "#FNF 11,1FE3,1,0,7,7,8B1A432B0F0611");
    EXPECT_EQ(line(0xFC, 0x1A2B, frame_type::kGroundTracking,
                   encodeGroundTracking(45.899996, 6.399996, GroundState::Distress)),
              "#FNF FC,1A2B,1,0,7,7,8B4741138D04E1");
    EXPECT_EQ(line(0x8, 0x4C, frame_type::kName,
                   encodeName("Z\xFCrich S\xFC"
                              "d")),
              "#FNF 8,4C,1,0,2,A,5AFC726963682053FC64");
    EXPECT_EQ(line(0x11, 0x1FE3, frame_type::kMessage, encodeMessage("Yes"), false),
              "#FNF 11,1FE3,0,0,3,4,00596573");
    EXPECT_EQ(line(0x11, 0x2B5, 0, {}, false), "#FNF 11,2B5,0,0,0,0,");
}

// A full weather report comes to 15 bytes (length F). A gateway with remote configuration and no
// values is the single header byte 0x84.
TEST(ProtocolEncoder, ServiceMatchesTheVectors)
{
    ServiceReport weather;
    weather.latitude = 45.865105;
    weather.longitude = 6.222904;
    weather.temperatureCelsius = -3.5;
    weather.windHeadingDegrees = 225;
    weather.windKmh = 12.4;
    weather.gustsKmh = 40;
    weather.humidityPercent = 82;
    weather.pressureHpa = 1013.2;
    weather.chargePercent = 100;
    EXPECT_EQ(line(0x1, 0x110, frame_type::kService, encodeService(weather)),
              "#FNF 1,110,1,0,4,F,7AD73A41D66C04F9A03EA8CDC8160F");

    ServiceReport gateway;
    gateway.gateway = true;
    gateway.remoteConfiguration = true;
    EXPECT_EQ(line(0xFB, 0x100, frame_type::kService, encodeService(gateway)), "#FNF FB,100,1,0,4,1,84");
}

// The header follows the values given; the extended header byte comes
// right after it, the position before the data, the data in the order of
// the header's bits.
TEST(ProtocolEncoder, ServiceHeaderCombinations)
{
    ServiceReport report;
    report.latitude = 47.0;
    report.longitude = 11.0;
    const std::string position = "0AD84279D207";
    EXPECT_EQ(hexBytes(encodeService(report)), "00" + position); // a position alone

    report.gateway = true;
    report.extendedHeader = 0x5A;
    // Pressure takes two bytes counting 0.1 hPa above 430: (430.04 - 430) × 10 = 0.4 rounds to 0.
    report.pressureHpa = 430.04; // rounds to 0.0 hPa above 430
    EXPECT_EQ(hexBytes(encodeService(report)), "895A" + position + "0000");

    ServiceReport battery;
    battery.chargePercent = 50; // 7.5 of 15 rounds to 8
    // A report without a position still carries six zero position bytes before its data.
    EXPECT_EQ(hexBytes(encodeService(battery)), "02000000000000"
                                                "08");

    ServiceReport clamped;
    clamped.temperatureCelsius = -99;
    clamped.windKmh = 500;
    clamped.windHeadingDegrees = -90;
    clamped.gustsKmh = -4;
    clamped.humidityPercent = 200;
    clamped.pressureHpa = 9999;
    clamped.chargePercent = 180;
    // Every value stops at its field's limit: temperature at 0x80, wind and humidity at 0xFF,
    // gusts at 0, pressure at FFFF and charge at 0F. The wind heading wraps instead, so -90
    // degrees gives 0xC0.
    EXPECT_EQ(hexBytes(encodeService(clamped)), "7A000000000000"
                                                "80C0FF00FF"
                                                "FFFF"
                                                "0F");

    ServiceReport low;
    low.pressureHpa = 100;
    low.chargePercent = -5;
    EXPECT_EQ(hexBytes(encodeService(low)), "0A000000000000"
                                            "0000"
                                            "00");

    // The weather station's reading is the 0x78 combination.
    WeatherReading reading;
    reading.temperatureCelsius = 22.5;
    reading.windHeadingDegrees = 90;
    reading.windKmh = 3;
    reading.gustsKmh = 25.6;
    reading.humidityPercent = 50;
    reading.pressureHpa = 1016.4;
    // 1016.4 hPa is (1016.4 - 430) × 10 = 5864 = 0x16E8, written low byte first as E8 16. Gusts of
    // 25.6 km/h exceed the fine scale and take bit 7, giving 0x9A.
    EXPECT_EQ(hexBytes(encodeService(reading)), "78000000000000"
                                                "2D400F9A"
                                                "7D"
                                                "E816");
}

TEST(ProtocolEncoder, ThermalMatchesTheVector)
{
    ThermalReport thermal;
    thermal.latitude = 45.830000;
    thermal.longitude = 6.270004;
    thermal.confidence = 5;
    thermal.altitudeMetres = 1800;
    thermal.climbMetresPerSecond = 2.5;
    thermal.windKmh = 10;
    thermal.windHeadingDegrees = 90;
    EXPECT_EQ(line(0x11, 0x2B5, frame_type::kThermal, encodeThermal(thermal)),
              "#FNF 11,2B5,1,0,9,B,0F2E416975040857191440");

    // Confidence clamped to 0..7, altitude switching to x4, no bit 15.
    ThermalReport high;
    high.confidence = 12;
    high.altitudeMetres = 3000;
    high.climbMetresPerSecond = -7;
    high.windKmh = 100;
    EXPECT_EQ(hexBytes(encodeThermal(high)), "000000000000"
                                             "EE7A"
                                             "F2"
                                             "A8"
                                             "00");
    high.confidence = -1;
    // With confidence -1 clamped to 0, only the ×4 flag and the altitude's high bits remain, 0x0A.
    // Confidence 12 above was clamped to 7, which made 0x7A.
    EXPECT_EQ(hexBytes(encodeThermal(high)).substr(12, 4), "EE0A");
}

TEST(ProtocolEncoder, HardwareInfoMatchesTheVectors)
{
    HwInfoReport device;
    device.deviceType = 0x12;
    device.build = {2024, 3, 7, false};
    device.uptimeMinutes = 10;
    EXPECT_EQ(line(0xA, 0x493, frame_type::kHwInfo, encodeHwInfo(device)), "#FNF A,493,1,0,A,6,5012670A0A00");

    HwInfoReport signal;
    signal.rssiDbm = -80;
    // RSSI is written as dBm + 50 in a signed byte, so -80 gives -30 = 0xE2. The address follows
    // with its device number low byte first.
    signal.rssiOf = {0x11, 0x1FE3};
    EXPECT_EQ(line(0x8, 0x1234, frame_type::kHwInfo, encodeHwInfo(signal)), "#FNF 8,1234,1,0,A,5,08E211E31F");
}

TEST(ProtocolEncoder, HardwareInfoFieldsInTheirOrder)
{
    // Every part: header bits 6, 5, 4, 3 and 0, data in that order after the
    // extended header; the ICAO address little endian in three bytes.
    HwInfoReport all;
    all.pingPong = true;
    all.extendedHeader = 0x02;
    all.deviceType = 0x04;
    all.build = {2019, 12, 31, true};
    all.icaoAddress = 0xAB3D2F41; // only 24 bits fit
    all.uptimeMinutes = 70000;    // clamped to 16 bits
    all.rssiDbm = -200;           // clamped to -128 + -50
    all.rssiOf = {0xFB, 0x0102};
    EXPECT_EQ(hexBytes(encodeHwInfo(all)), "F902"
                                           "04"
                                           "9F81"
                                           "412F3D"
                                           "FFFF"
                                           "80"
                                           "FB0201");
    EXPECT_EQ(hexBytes(encodeHwInfo({})), "00");

    // Build dates: year 2019 + 0..63, month and day clamped to their range.
    EXPECT_EQ(field::buildDateWord({2082, 12, 31, true}), 0xFF9F);
    EXPECT_EQ(field::buildDateWord({2010, 0, 0, false}), 0x0021);
    EXPECT_EQ(field::buildDateWord({2100, 13, 32, false}), 0x7F9F);

    HwInfoLegacyReport legacy;
    legacy.deviceType = 0x01;
    legacy.build = {2024, 3, 7, false};
    EXPECT_EQ(hexBytes(encodeHwInfoLegacy(legacy)), "01670A");
    legacy.uptimeSeconds = 3600; // 120 steps of 30 s in bits 15..4
    // 3600 s is 120 steps: 120 << 4 = 0x0780, written as 80 07. 1e9 s stops at 0xFFF steps, which
    // is F0 FF.
    EXPECT_EQ(hexBytes(encodeHwInfoLegacy(legacy)), "01670A8007");
    legacy.uptimeSeconds = 1e9;
    EXPECT_EQ(hexBytes(encodeHwInfoLegacy(legacy)), "01670AF0FF");
}

TEST(ProtocolEncoder, WindSwitchesToTheCoarseScaleAbove25Point4)
{
    // The fine scale counts 0.2 km/h up to 127 steps (25.4 km/h). Above that, bit 7 selects fifths
    // of the steps, so 25.6 km/h is 128 / 5 = 25.6, rounded to 26. Negative values become 0.
    EXPECT_EQ(field::windByte(0), 0x00);
    EXPECT_EQ(field::windByte(3.0), 15);
    EXPECT_EQ(field::windByte(25.4), 0x7F);
    EXPECT_EQ(field::windByte(25.6), 0x80 | 26);
    EXPECT_EQ(field::windByte(127), 0xFF);
    EXPECT_EQ(field::windByte(-1), 0x00);
}

TEST(ProtocolEncoder, CompressedCoordinatesCarryTheRestOfTheDegree)
{
    struct Case {
        double degrees;
        std::uint16_t expected; // bit 15 odd degree, bits 14..0 the rest x 32767
    };
    const Case cases[] = {
        {45.8136, 0x6824}, // 46, even; -0.1864 -> -6108
        {6.2458, 0x1F76},  // 6, even; +0.2458 -> 8054
        {47.5, 0x4001},    // halves round away from zero: 48; -0.5 clamped to -16383
        {-1.25, 0xE000},   // -1, odd; -0.25 -> -8192
        {-2.7, 0xA666},    // -3, odd; +0.3 -> 9830
        {0.0, 0x0000},     {3.0, 0x8000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(field::compressedCoordinate(c.degrees), c.expected) << c.degrees;
}

TEST(ProtocolEncoder, LandmarksLayOutTheirElementsBySubtype)
{
    const LandmarkPoint a{47.0, 11.0, 150, 800};
    const LandmarkPoint b{46.75, 11.5, 8000, 5900};
    const std::string absoluteA = "0AD84279D207";
    const std::string compressedB = "00E0"
                                    "0140"; // 47 odd, -0.25; 12 even, -0.5 clamped
    struct Case {
        const char* legend;
        LandmarkReport landmark;
        std::string expected;
    };
    // The first byte holds the time-to-live code in its high nibble and the subtype in its low
    // nibble. Only the first point is absolute; the rest are compressed. A circle's radius counts
    // 50 m up to 127, then 400 m with bit 7 (8000 gives 0x94). A landmark altitude byte is
    // (altitude - 2725) / 25, signed: 800 gives -77 = 0xB3, and 0 gives -109 = 0x93.
    const Case cases[] = {
        {"text, one position then the bytes",
         {60, landmark::kText, landmark::kLayerInfo, {}, {a, b}, "Hi", 0, 0},
         "5000" + absoluteA + "4869"},
        {"line",
         {10, landmark::kLine, landmark::kLayerWarning, {}, {a, b}, "", 0, 0},
         "0101" + absoluteA + compressedB},
        {"filled area, wind sectors",
         {480, landmark::kAreaFilled, landmark::kLayerKeepOut, 0xE0, {a, b, a}, "", 0, 0},
         "F412E0" + absoluteA + compressedB +
             "0080"
             "0080"},
        {"circle: radius after each position",
         {120, landmark::kCircle, 15, {}, {a, b}, "", 0, 0},
         "950F" + absoluteA + "03" + compressedB + "94"},
        {"3D line: altitude after each position",
         {20, landmark::kLine3d, landmark::kLayerWarning, {}, {a, b}, "", 0, 0},
         "1701" + absoluteA + "B3" + compressedB + "7F"},
        {"3D area: bottom and top first",
         {60, landmark::kArea3d, landmark::kLayerWarning, {}, {a, b}, "", -500, 1000},
         "5801"
         "80"
         "BB" +
             absoluteA + compressedB},
        {"3D cylinder: bottom and top last",
         {60, landmark::kCylinder3d, landmark::kLayerWarning, {}, {a}, "", 0, 2725},
         "5901" + absoluteA +
             "03"
             "93"
             "00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hexBytes(encodeLandmark(c.landmark)), c.expected) << c.legend;

    // Time to live: the nearest code, the finer on a tie.
    EXPECT_EQ(field::landmarkTtlBits(0), 0x0);
    EXPECT_EQ(field::landmarkTtlBits(80), 0x7);
    EXPECT_EQ(field::landmarkTtlBits(90), 0x7); // 80 and 120 are 10 and 30 away
    EXPECT_EQ(field::landmarkTtlBits(100), 0x7);
    EXPECT_EQ(field::landmarkTtlBits(101), 0x9);
    EXPECT_EQ(field::landmarkTtlBits(9999), 0xF);
    EXPECT_EQ(field::radiusByte(6350), 0x7F);
    EXPECT_EQ(field::radiusByte(6400), 0x90);
    EXPECT_EQ(field::radiusByte(99999), 0xFF);
    EXPECT_EQ(field::landmarkAltitudeByte(-9999), 0x80);
    EXPECT_EQ(field::landmarkAltitudeByte(2725), 0x00);
    EXPECT_EQ(field::landmarkAltitudeByte(99999), 0x7F);
}

} // namespace
} // namespace tarvo::fanet
