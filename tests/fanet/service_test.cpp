// Service frames: each header bit alone, the order of the data, the
// extended header, frames without a position.
#include <gtest/gtest.h>

#include <string>

#include "tests/fanet/fanet_test_support.h"

namespace tarvo::fanet {
namespace {

using test::bodyOf;
using test::frameLine;

const std::string kPos = "0AD84258B005"; // 47 N 8 E

TEST(FanetService, EachDataBitAlone)
{
    // Temperature is a signed byte in half degrees: 0x7F gives 63.5 and 0x80 gives -64.
    EXPECT_EQ(bodyOf<Service>(frameLine(4, "40" + kPos + "7F")).temp_c, 63.5);
    EXPECT_EQ(bodyOf<Service>(frameLine(4, "40" + kPos + "80")).temp_c, -64.0);
    EXPECT_EQ(bodyOf<Service>(frameLine(4, "40" + kPos + "01")).temp_c, 0.5);

    // Wind is three bytes: heading, speed and gust. 0x40 is 90 degrees in 360/256 steps. FF sets
    // the speed scale bit, and 127 × 0.2 × 5 is 127. The unscaled gust 0x7F gives 25.4.
    const auto wind = bodyOf<Service>(frameLine(4, "20" + kPos + "40FF7F"));
    EXPECT_EQ(wind.wind_heading_deg, 90.0);
    EXPECT_EQ(wind.wind_speed_kmh, 127.0); // 127 x 5 x 0.2
    EXPECT_EQ(wind.wind_gust_kmh, 25.4);
    EXPECT_FALSE(wind.temp_c);

    // Humidity is in 0.4 percent steps, so 250 gives 100.
    EXPECT_EQ(bodyOf<Service>(frameLine(4, "10" + kPos + "FA")).humidity_pct, 100.0);
    EXPECT_EQ(bodyOf<Service>(frameLine(4, "10" + kPos + "01")).humidity_pct, 0.4);
    // Pressure is a little-endian word in tenths added to 430 hPa, so FFFF gives 6553.5 + 430.
    EXPECT_EQ(bodyOf<Service>(frameLine(4, "08" + kPos + "0000")).pressure_hpa, 430.0);
    EXPECT_EQ(bodyOf<Service>(frameLine(4, "08" + kPos + "FFFF")).pressure_hpa, 6983.5);
    // Only the low four bits of the charge byte are read, in fifteenths of 100: F7 gives 7, about
    // 46.7.
    EXPECT_EQ(bodyOf<Service>(frameLine(4, "02" + kPos + "F7")).battery_pct, 700 / 15.0); // high bits ignored
    EXPECT_EQ(bodyOf<Service>(frameLine(4, "02" + kPos + "00")).battery_pct, 0.0);
}

TEST(FanetService, DataInTheOrderOfTheBits)
{
    // temperature, pressure, charge: 1 + 2 + 1 bytes after the position
    const auto s = bodyOf<Service>(frameLine(4, "4A" + kPos +
                                                    "14"
                                                    "E016"
                                                    "08"));
    EXPECT_EQ(s.temp_c, 10.0);
    EXPECT_EQ(s.pressure_hpa, 1015.6);
    EXPECT_EQ(s.battery_pct, 800 / 15.0);
    EXPECT_FALSE(s.wind_speed_kmh);
    EXPECT_FALSE(s.humidity_pct);
    ASSERT_TRUE(s.position);
    EXPECT_NEAR(s.position->lat_deg, 47.0, 1e-5);
    EXPECT_NEAR(s.position->lon_deg, 8.0, 1e-5);
}

TEST(FanetService, ExtendedHeaderSitsRightAfterByteZero)
{
    // With only the extended header bit set, no data follows, so no position is read.
    const auto alone = bodyOf<Service>(frameLine(4, "01AB"));
    EXPECT_EQ(alone.header, 0x01);
    EXPECT_EQ(alone.extended_header, 0xAB);
    EXPECT_FALSE(alone.position);

    // 0x41 sets temperature and extended header. The extended byte comes before the position, and
    // FB as a signed byte is -5, or -2.5 degrees.
    const auto withData = bodyOf<Service>(frameLine(4, "4100" + kPos + "FB"));
    EXPECT_EQ(withData.extended_header, 0x00);
    EXPECT_EQ(withData.temp_c, -2.5);
    ASSERT_TRUE(withData.position);
    EXPECT_NEAR(withData.position->lat_deg, 47.0, 1e-5);
}

TEST(FanetService, PositionOnlyWhenSomethingFollows)
{
    // The gateway bit with six bytes after it yields a position even without data bits.
    const auto gatewayAt = bodyOf<Service>(frameLine(4, "80" + kPos));
    EXPECT_TRUE(gatewayAt.gateway);
    EXPECT_FALSE(gatewayAt.remote_config);
    EXPECT_TRUE(gatewayAt.position);

    const auto remoteOnly = bodyOf<Service>(frameLine(4, "04"));
    EXPECT_TRUE(remoteOnly.remote_config);
    EXPECT_FALSE(remoteOnly.gateway);
    EXPECT_FALSE(remoteOnly.position);
}

struct ShortCase {
    const char* legend;
    std::string hex;
    const char* detail;
};

TEST(FanetService, ShortFrames)
{
    // The needed count is the header, the extended header, six position bytes and the data bytes.
    // For 0x7B this is 1 + 1 + 6 + 1 + 3 + 1 + 2 + 1 = 16.
    const std::vector<ShortCase> cases{
        {"empty", "", "type 4 (service) needs 1 payload bytes, got 0"},
        {"extended header missing", "01", "type 4 (service) needs 2 payload bytes, got 1"},
        {"temperature without position", "40", "type 4 (service) needs 8 payload bytes, got 1"},
        {"temperature missing", "40" + kPos, "type 4 (service) needs 8 payload bytes, got 7"},
        {"half a position", "80AABBCC", "type 4 (service) needs 7 payload bytes, got 4"},
        {"everything but the charge", "7B00" + kPos + "00000000000000",
         "type 4 (service) needs 16 payload bytes, got 15"},
    };
    for (const ShortCase& c : cases) {
        SCOPED_TRACE(c.legend);
        const Error e = test::errorOf(frameLine(4, c.hex));
        EXPECT_EQ(e.kind, ErrorKind::Short);
        EXPECT_EQ(e.detail, c.detail);
        EXPECT_EQ(e.type, 4);
        // A short error keeps the whole received payload, so its size is the hex length halved.
        ASSERT_TRUE(e.payload);
        EXPECT_EQ(e.payload->size, c.hex.size() / 2);
    }
}

} // namespace
} // namespace tarvo::fanet
