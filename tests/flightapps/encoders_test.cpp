#include <gtest/gtest.h>

#include <set>

#include "flightapps/aircraft_category.h"
#include "flightapps/gdl90.h"
#include "flightapps/nmea.h"
#include "tests/flightapps/decoders.h"

namespace tarvo::flightapps {
namespace {

using namespace testing;

constexpr record::TimeMs t0 = 1'800'000'000'000; // 2027-01-15T08:00:00Z

Sentence read(const std::string& text)
{
    std::string error;
    auto s = readSentence(text, error);
    EXPECT_TRUE(s) << error << " in " << text;
    return s.value_or(Sentence{});
}

TEST(Nmea, ChecksumOfTheTextbookSentence)
{
    EXPECT_EQ(nmea::sentence("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"),
              "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n");
}

TEST(Nmea, OwnPositionInEveryQuarterOfTheGlobe)
{
    struct Case {
        double lat, lon;
    };
    // The last two round to a whole degree and must carry, not read "60.0000".
    for (const Case c : {Case{45.8123, 6.2219}, Case{-33.8688, 151.2093}, Case{51.4779, -0.0015},
                         Case{-0.5, -179.99999999}, Case{46.999999999, 7.9999999999}}) {
        OwnPosition own{c.lat, c.lon, 512.3, 0.0, std::nullopt, std::nullopt, false};
        const Sentence rmc = read(nmea::rmc(own, t0 + 3'456));
        ASSERT_EQ(rmc.fields.size(), 13u);
        EXPECT_EQ(rmc.fields[0], "GPRMC");
        EXPECT_EQ(rmc.fields[1], "080003.45");
        EXPECT_EQ(rmc.fields[2], "A");
        EXPECT_EQ(rmc.fields[3].size(), 9u);
        EXPECT_EQ(rmc.fields[5].size(), 10u);
        EXPECT_LT(std::stod(rmc.fields[3].substr(2)), 60.0);
        EXPECT_LT(std::stod(rmc.fields[5].substr(3)), 60.0);
        EXPECT_NEAR(readAngle(rmc.fields[3], rmc.fields[4], 2), c.lat, 1e-6) << c.lat;
        EXPECT_NEAR(readAngle(rmc.fields[5], rmc.fields[6], 3), c.lon, 1e-6) << c.lon;
        EXPECT_EQ(rmc.fields[7], "0.0");
        EXPECT_EQ(rmc.fields[8], ""); // a station has no track
        EXPECT_EQ(rmc.fields[9], "150127");
        EXPECT_EQ(rmc.fields[12], "A");

        const Sentence gga = read(nmea::gga(own, t0 + 3'456));
        ASSERT_EQ(gga.fields.size(), 15u);
        EXPECT_EQ(gga.fields[0], "GPGGA");
        EXPECT_EQ(gga.fields[1], "080003.45");
        EXPECT_NEAR(readAngle(gga.fields[2], gga.fields[3], 2), c.lat, 1e-6);
        EXPECT_NEAR(readAngle(gga.fields[4], gga.fields[5], 3), c.lon, 1e-6);
        EXPECT_EQ(gga.fields[6], "1");
        EXPECT_EQ(gga.fields[9], "512.3");
        EXPECT_EQ(gga.fields[10], "M");
    }
}

TEST(Nmea, MovingOwnPositionInKnots)
{
    OwnPosition own{46, 7, std::nullopt, 10.0, 271.0, 0.5, true};
    const Sentence rmc = read(nmea::rmc(own, t0));
    EXPECT_EQ(rmc.fields[7], "19.4"); // 10 m/s
    EXPECT_EQ(rmc.fields[8], "271.0");
    const Sentence gga = read(nmea::gga(own, t0));
    EXPECT_EQ(gga.fields[9], ""); // no altitude known
}

TEST(Nmea, StatusNeverAlarms)
{
    const Sentence s = read(nmea::pflau(140, true, false));
    ASSERT_EQ(s.fields.size(), 10u);
    EXPECT_EQ(s.fields[0], "PFLAU");
    EXPECT_EQ(s.fields[1], "99"); // 0 to 99
    EXPECT_EQ(s.fields[3], "1");  // fix, on the ground
    EXPECT_EQ(s.fields[5], "0");  // alarm level
    EXPECT_EQ(s.fields[7], "0");  // alarm type
    EXPECT_EQ(read(nmea::pflau(0, false, false)).fields[3], "0");
    EXPECT_EQ(read(nmea::pflau(3, true, true)).fields[3], "2");
}

TEST(Nmea, TrafficFieldsWithinTheirRanges)
{
    struct Case {
        nmea::Traffic in;
        std::vector<std::string> expected; // fields 1 to 11
    };
    const Case cases[] = {
        {{-1234, 1234, 220, 0x11A2B3, 180.0, 30.0, -1.4, '1'},
         {"0", "-1234", "1234", "220", "2", "11A2B3", "180", "", "30", "-1.4", "1"}},
        // Track wraps into 0-359, climb stops at 32.7, speed at 0, a small id keeps six digits.
        {{32767, -32767, std::nullopt, 0x2A, -10.2, -3.0, -40.0, 'D'},
         {"0", "32767", "-32767", "", "2", "00002A", "350", "", "0", "-32.7", "D"}},
        {{0, 0, -40000, 0xFFFFFF, 359.7, 40000.0, 0.04, '7'},
         {"0", "0", "0", "-32768", "2", "FFFFFF", "0", "", "32767", "0.0", "7"}},
        {{5, 5, 0, 1, std::nullopt, std::nullopt, std::nullopt, '0'},
         {"0", "5", "5", "0", "2", "000001", "", "", "", "", "0"}},
    };
    for (const Case& c : cases) {
        const Sentence s = read(nmea::pflaa(c.in));
        ASSERT_EQ(s.fields.size(), 12u);
        EXPECT_EQ(s.fields[0], "PFLAA");
        EXPECT_EQ(std::vector<std::string>(s.fields.begin() + 1, s.fields.end()), c.expected);
    }
}

TEST(Nmea, RangeOfTheRelativePosition)
{
    // Each field is -32768 to 32767 whole metres, after rounding.
    EXPECT_TRUE(nmea::fits(32767.4, -32768.4));
    EXPECT_FALSE(nmea::fits(32767.5, 0));
    EXPECT_FALSE(nmea::fits(0, -32768.5));
    EXPECT_FALSE(nmea::fits(0, -40000));
}

std::vector<std::uint8_t> bytesOf(std::initializer_list<int> values)
{
    std::vector<std::uint8_t> out;
    for (const int v : values)
        out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

TEST(Gdl90, TheInterfaceDocumentsHeartbeatExample)
{
    const auto message = bytesOf({0x00, 0x81, 0x41, 0xDB, 0xD0, 0x08, 0x02});
    EXPECT_EQ(gdl90::crc(message), 0x8BB3);
    EXPECT_EQ(gdl90::frame(message),
              bytesOf({0x7E, 0x00, 0x81, 0x41, 0xDB, 0xD0, 0x08, 0x02, 0xB3, 0x8B, 0x7E}));
}

TEST(Gdl90, FlagAndEscapeBytesAreStuffedAndTheCrcStillHolds)
{
    // Every byte value in the message, the CRC's too where it happens to be one.
    for (int first = 0; first < 256; ++first) {
        std::vector<std::uint8_t> message{static_cast<std::uint8_t>(first), 0x7E, 0x7D, 0x5E, 0x20};
        const auto framed = gdl90::frame(message);
        ASSERT_EQ(framed.front(), 0x7E);
        ASSERT_EQ(framed.back(), 0x7E);
        for (std::size_t i = 1; i + 1 < framed.size(); ++i)
            ASSERT_NE(framed[i], 0x7E) << "a flag byte inside the frame, first byte " << first;
        std::string error;
        const auto read = readFrames(framed, error);
        ASSERT_TRUE(read) << error;
        ASSERT_EQ(read->size(), 1u);
        EXPECT_EQ(read->front(), message);
    }
}

TEST(Gdl90, HeartbeatTimeStampAndItsSeventeenthBit)
{
    for (const std::uint32_t seconds : {0u, 45296u, 65535u, 65536u, 86399u}) {
        const auto m = gdl90::heartbeat(true, seconds);
        ASSERT_EQ(m.size(), 7u);
        EXPECT_EQ(m[0], 0);
        EXPECT_EQ(m[1] & 0x80, 0x80); // position valid
        EXPECT_EQ(m[2] & 0x01, 0x01); // UTC OK
        const std::uint32_t stamp = static_cast<std::uint32_t>((m[2] >> 7) << 16 | m[4] << 8 | m[3]);
        EXPECT_EQ(stamp, seconds);
    }
    EXPECT_EQ(gdl90::heartbeat(false, 0)[1] & 0x80, 0);
}

TEST(Gdl90, TheInterfaceDocumentsTrafficReportExample)
{
    // ICAO AB4549 at 44.90708 N 122.99488 W, 5000 ft, airborne, NIC 10, NACp 9,
    // 123 kt, climbing 64 fpm, track 45 degrees, light aircraft, "N825V".
    const auto expected =
        bytesOf({0x14, 0x00, 0xAB, 0x45, 0x49, 0x1F, 0xEF, 0x15, 0xA8, 0x89, 0x78, 0x0F, 0x09, 0xA9,
                 0x07, 0xB0, 0x01, 0x20, 0x01, 0x4E, 0x38, 0x32, 0x35, 0x56, 0x20, 0x20, 0x20, 0x00});
    const auto fields = readReport(expected);
    ASSERT_TRUE(fields);
    gdl90::Report r;
    r.addressType = 0;
    r.address = fields->address;
    r.lat_deg = fields->lat_deg;
    r.lon_deg = fields->lon_deg;
    r.alt_ft = 5000;
    r.airborne = true;
    r.nic = 10;
    r.nacp = 9;
    r.speed_kt = 123;
    r.vertical_fpm = 64;
    r.track_deg = 45;
    r.emitter = 1;
    r.callSign = {'N', '8', '2', '5', 'V', ' ', ' ', ' '};
    EXPECT_EQ(gdl90::report(gdl90::kTraffic, r), expected);
    EXPECT_NEAR(fields->lat_deg, 44.90708, 1e-4);
    EXPECT_NEAR(fields->lon_deg, -122.99488, 1e-4);
}

TEST(Gdl90, ReportFieldsAtTheirLimits)
{
    gdl90::Report r;
    r.address = 0x11A2B3;
    r.lat_deg = -45.5;
    r.lon_deg = 179.9;
    r.alt_ft = 200000; // beyond the field: its largest valid value
    r.vertical_fpm = -99999;
    r.speed_kt = 5000;
    r.track_deg = -90;
    r.extrapolated = true;
    const auto f = readReport(gdl90::report(gdl90::kTraffic, r));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->addressType, 1);
    EXPECT_EQ(f->address, 0x11A2B3u);
    EXPECT_NEAR(f->lat_deg, -45.5, 180.0 / 8388608.0);
    EXPECT_NEAR(f->lon_deg, 179.9, 180.0 / 8388608.0);
    EXPECT_EQ(f->alt_ft, 0xFFE * 25 - 1000);
    EXPECT_EQ(f->vertical_fpm, -0x1FE * 64);
    EXPECT_EQ(f->speed_kt, 0xFFE);
    EXPECT_DOUBLE_EQ(f->track_deg, 270.0);
    EXPECT_TRUE(f->extrapolated);
    EXPECT_EQ(f->trackType, 1);

    const auto none = readReport(gdl90::report(gdl90::kOwnship, gdl90::Report{}));
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->alt_ft);
    EXPECT_FALSE(none->speed_kt);
    EXPECT_FALSE(none->vertical_fpm);
    EXPECT_EQ(none->trackType, 0);
}

TEST(Gdl90, IdentificationMessage)
{
    const auto m = gdl90::identification("Tarvo\x1b", "A very long device name here");
    ASSERT_EQ(m.size(), 39u);
    EXPECT_EQ(m[0], 0x65);
    EXPECT_EQ(m[1], 0x00); // sub-ID
    EXPECT_EQ(m[2], 0x01); // version
    EXPECT_EQ(std::vector<std::uint8_t>(m.begin() + 3, m.begin() + 11), std::vector<std::uint8_t>(8, 0xFF));
    EXPECT_EQ(std::string(m.begin() + 11, m.begin() + 19),
              std::string("Tarvo\0\0\0", 8)); // the ESC is not sent
    EXPECT_EQ(std::string(m.begin() + 19, m.begin() + 35), "A very long devi");
    EXPECT_EQ(m[38] & 0x01, 1); // MSL
}

TEST(Gdl90, GeometricAltitude)
{
    const auto m = gdl90::geometricAltitude(-1005);
    ASSERT_EQ(m.size(), 5u);
    EXPECT_EQ(m[0], 11);
    EXPECT_EQ(static_cast<std::int16_t>(m[1] << 8 | m[2]) * 5, -1005);
}

TEST(AircraftCategory, EveryFanetType)
{
    struct Case {
        fanet::AircraftType type;
        char flarm;
        int emitter;
    };
    for (const Case c :
         {Case{fanet::AircraftType::Other, 'A', 0}, Case{fanet::AircraftType::Paraglider, '7', 12},
          Case{fanet::AircraftType::Hangglider, '6', 12}, Case{fanet::AircraftType::Balloon, 'B', 10},
          Case{fanet::AircraftType::Glider, '1', 9}, Case{fanet::AircraftType::Powered, '8', 1},
          Case{fanet::AircraftType::Helicopter, '3', 7}, Case{fanet::AircraftType::Uav, 'D', 14}}) {
        EXPECT_EQ(flarmAircraftType(c.type), c.flarm) << fanet::aircraftName(c.type);
        EXPECT_EQ(gdl90Emitter(c.type), c.emitter) << fanet::aircraftName(c.type);
    }
}

TEST(AircraftCategory, CallSignFromAnyName)
{
    const auto text = [](const std::array<char, 8>& a) { return std::string(a.begin(), a.end()); };
    EXPECT_EQ(text(callSign("J\xFCrgen M\xFCller", 1)), "JURGENMU"); // Windows-1252 umlauts
    EXPECT_EQ(text(callSign("\x1b[31mAb\x07\r\n", 1)), "31MAB   ");
    EXPECT_EQ(text(callSign("", 0x11A2B3)), "FN11A2B3");
    EXPECT_EQ(text(callSign("\x01\x02 -.\x81", 0x2A)), "FN00002A");
    std::string everyByte;
    for (int b = 1; b < 256; ++b)
        everyByte.push_back(static_cast<char>(b));
    for (std::size_t start = 0; start < everyByte.size(); start += 7)
        for (const char c : callSign(everyByte.substr(start), 1))
            EXPECT_TRUE(c == ' ' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) << static_cast<int>(c);
}

} // namespace
} // namespace tarvo::flightapps
