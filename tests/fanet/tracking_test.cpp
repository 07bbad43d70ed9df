// Tracking, ground tracking and thermal frames: every scale bit, signed
// fields at their ends, the optional bytes, and the position encoding.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/fanet/fanet_test_support.h"

namespace tarvo::fanet {
namespace {

using test::bodyOf;
using test::frameLine;

// Six zero bytes: a 24-bit latitude followed by a 24-bit longitude.
constexpr const char* kZeroPosition = "000000000000";

struct TrackingCase {
    const char* legend;
    std::string rest; // the payload after the position
    bool online;
    AircraftType aircraft;
    int alt_m;
    double speed_kmh;
    double climb_ms;
    double heading_deg;
    std::optional<double> turn_rate_dps;
    std::optional<int> qne_offset_m;
};

TEST(FanetTracking, EveryFieldAndScaleBit)
{
    // rest is a little-endian word, then the speed, climb and heading bytes, then optional turn
    // rate and QNE bytes. In 0xF7FF, bit 15 is online, bits 14-12 give aircraft 7, bit 11 (scale)
    // is clear and bits 10-0 give 2047. 0x1FFF sets the scale bit, so 2047 × 4 = 8188.
    const std::vector<TrackingCase> cases{
        {"all zero", "0000000000", false, AircraftType::Other, 0, 0, 0, 0, {}, {}},
        {"online uav at 2047 m unscaled", "FFF7000000", true, AircraftType::Uav, 2047, 0, 0, 0, {}, {}},
        {"altitude x4", "FF1F000000", false, AircraftType::Paraglider, 8188, 0, 0, 0, {}, {}},
        {"balloon, small scaled altitude", "0538000000", false, AircraftType::Balloon, 20, 0, 0, 0, {}, {}},
        {"glider", "0040000000", false, AircraftType::Glider, 0, 0, 0, 0, {}, {}},
        {"powered", "0050000000", false, AircraftType::Powered, 0, 0, 0, 0, {}, {}},
        {"helicopter", "0060000000", false, AircraftType::Helicopter, 0, 0, 0, 0, {}, {}},
        {"speed unscaled top", "00007F0000", false, AircraftType::Other, 0, 63.5, 0, 0, {}, {}},
        {"speed scaled top", "0000FF0000", false, AircraftType::Other, 0, 317.5, 0, 0, {}, {}},
        {"speed scaled 1", "0000810000", false, AircraftType::Other, 0, 2.5, 0, 0, {}, {}},
        {"climb +6.3", "0000003F00", false, AircraftType::Other, 0, 0, 6.3, 0, {}, {}},
        {"climb -6.4", "0000004000", false, AircraftType::Other, 0, 0, -6.4, 0, {}, {}},
        {"climb -0.1", "0000007F00", false, AircraftType::Other, 0, 0, -0.1, 0, {}, {}},
        {"climb scaled +31.5", "000000BF00", false, AircraftType::Other, 0, 0, 31.5, 0, {}, {}},
        {"climb scaled -32", "000000C000", false, AircraftType::Other, 0, 0, -32.0, 0, {}, {}},
        {"climb scaled -0.5", "000000FF00", false, AircraftType::Other, 0, 0, -0.5, 0, {}, {}},
        {"heading 90", "0000000040", false, AircraftType::Other, 0, 0, 0, 90.0, {}, {}},
        {"heading top", "00000000FF", false, AircraftType::Other, 0, 0, 0, 358.59375, {}, {}},
        {"turn rate +0.25", "000000000001", false, AircraftType::Other, 0, 0, 0, 0, 0.25, {}},
        {"turn rate -0.25", "00000000007F", false, AircraftType::Other, 0, 0, 0, 0, -0.25, {}},
        {"turn rate scaled +63", "0000000000BF", false, AircraftType::Other, 0, 0, 0, 0, 63.0, {}},
        {"turn rate scaled -64", "0000000000C0", false, AircraftType::Other, 0, 0, 0, 0, -64.0, {}},
        {"QNE offset -1", "00000000007F7F", false, AircraftType::Other, 0, 0, 0, 0, -0.25, -1},
        {"QNE offset -64",
         "000000000000"
         "40",
         false, AircraftType::Other, 0, 0, 0, 0, 0.0, -64},
        {"QNE offset scaled +252",
         "0000000000"
         "00BF",
         false, AircraftType::Other, 0, 0, 0, 0, 0.0, 252},
        {"QNE offset scaled -256",
         "0000000000"
         "00C0",
         false, AircraftType::Other, 0, 0, 0, 0, 0.0, -256},
        {"a newer sender's extra byte",
         "0000000000"
         "0102AA",
         false, AircraftType::Other, 0, 0, 0, 0, 0.25, 2},
    };
    // Speed is 7 bits of 0.5 km/h. Climb, turn rate and QNE are 7-bit signed values in 0.1 m/s,
    // 0.25 degrees per second and 1 m. Bit 7 scales each by 5, 5, 4 and 4: climb C0 is -64 × 0.1 ×
    // 5 = -32.
    for (const TrackingCase& c : cases) {
        SCOPED_TRACE(c.legend);
        const auto t = bodyOf<Tracking>(frameLine(1, kZeroPosition + c.rest));
        EXPECT_EQ(t.online, c.online);
        EXPECT_EQ(t.aircraft, c.aircraft);
        EXPECT_EQ(t.alt_m, c.alt_m);
        EXPECT_EQ(t.speed_kmh, c.speed_kmh);
        EXPECT_EQ(t.climb_ms, c.climb_ms);
        EXPECT_EQ(t.heading_deg, c.heading_deg);
        // These are optionals, so a missing byte must decode as absent, not as zero.
        EXPECT_EQ(t.turn_rate_dps, c.turn_rate_dps);
        EXPECT_EQ(t.qne_offset_m, c.qne_offset_m);
    }
}

TEST(FanetTracking, AircraftNames)
{
    // Names are indexed by the AircraftType value, 0 through 7.
    const std::vector<std::string_view> names{"other",  "paraglider", "hangglider", "balloon",
                                              "glider", "powered",    "helicopter", "uav"};
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(aircraftName(static_cast<AircraftType>(i)), names[i]);
}

struct PositionCase {
    const char* legend;
    const char* hex;
    double lat_deg;
    double lon_deg;
};

// Exact: the value divided once, as a double.
TEST(FanetPosition, SignedLittleEndian24Bit)
{
    // Each coordinate is a signed 24-bit little-endian count, latitude divided by 93206 and
    // longitude by 46603. For the south-west case, 2A 11 D1 is 0xD1112A, or -3075798, which is -33
    // × 93206.
    const std::vector<PositionCase> cases{
        {"zero", "000000000000", 0.0, 0.0},
        {"byte order", "0102030A0B0C", 0x030201 / 93206.0, 0x0C0B0A / 46603.0},
        {"minus one", "FFFFFFFFFFFF", -1 / 93206.0, -1 / 46603.0},
        {"most negative", "000080000080", -8388608 / 93206.0, -8388608 / 46603.0},
        {"most positive", "FFFF7FFFFF7F", 8388607 / 93206.0, 8388607 / 46603.0},
        {"south west", "2A11D1FE38CE", -33.0, -70.0},
    };
    for (const PositionCase& c : cases) {
        SCOPED_TRACE(c.legend);
        // The same six bytes go through ground tracking, which needs one more byte, and thermal,
        // which needs five. Both must give identical positions.
        const auto g = bodyOf<GroundTracking>(frameLine(7, std::string(c.hex) + "00"));
        EXPECT_EQ(g.position.lat_deg, c.lat_deg);
        EXPECT_EQ(g.position.lon_deg, c.lon_deg);
        const auto t = bodyOf<Thermal>(frameLine(9, std::string(c.hex) + "0000000000"));
        EXPECT_EQ(t.position.lat_deg, c.lat_deg);
        EXPECT_EQ(t.position.lon_deg, c.lon_deg);
    }
}

struct GroundCase {
    std::uint8_t byte;
    std::uint8_t state;
    bool online;
    std::string_view name;
    std::string_view label; // for a narrow column
    bool help;
};

TEST(FanetGroundTracking, StatesOnlineBitAndHelpCalls)
{
    // The byte holds the state in bits 7-4 and the online flag in bit 0. States 5-7, 10 and 11
    // have no name of their own and fall back to "other".
    const std::vector<GroundCase> cases{
        {0x00, 0, false, "other", "on ground", false},
        {0x01, 0, true, "other", "on ground", false},
        {0x0E, 0, false, "other", "on ground", false}, // bits 3-1 are not the online bit
        {0x11, 1, true, "walking", "walking", false},
        {0x20, 2, false, "vehicle", "vehicle", false},
        {0x31, 3, true, "bike", "bike", false},
        {0x40, 4, false, "boat", "boat", false},
        {0x50, 5, false, "other", "on ground", false},
        {0x60, 6, false, "other", "on ground", false},
        {0x70, 7, false, "other", "on ground", false},
        {0x81, 8, true, "need_ride", "need ride", false},
        {0x90, 9, false, "landed_well", "landed well", false},
        {0xA0, 10, false, "other", "on ground", false},
        {0xB0, 11, false, "other", "on ground", false},
        {0xC1, 12, true, "need_technical_support", "TECH HELP", true},
        {0xD0, 13, false, "need_medical_help", "MEDICAL", true},
        {0xE1, 14, true, "distress", "DISTRESS", true},
        {0xFF, 15, true, "distress_auto", "DISTRESS(A)", true},
    };
    for (const GroundCase& c : cases) {
        // Two hex digits plus the terminating zero fit in three chars.
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", c.byte);
        SCOPED_TRACE(hex);
        const auto g = bodyOf<GroundTracking>(frameLine(7, std::string(kZeroPosition) + hex));
        EXPECT_EQ(g.state, c.state);
        EXPECT_EQ(g.online, c.online);
        EXPECT_EQ(groundStateName(g.state), c.name);
        EXPECT_EQ(groundStateLabel(g.state), c.label);
        EXPECT_EQ(isHelpCall(g.state), c.help);
    }
}

TEST(FanetThermal, ScalesAndConfidence)
{
    // After the position comes a little-endian word with confidence in bits 14-12 (7 gives 100
    // percent), the scale in bit 11 and altitude in bits 10-0 (2047 × 4 = 8188). Then follow climb
    // C0 (scaled, -32), wind speed FF (scaled, 317.5) and heading 0x80 (180).
    const auto top = bodyOf<Thermal>(frameLine(9, std::string(kZeroPosition) + "FFFFC0FF80"));
    EXPECT_EQ(top.confidence_pct, 100);
    EXPECT_EQ(top.alt_m, 8188);
    EXPECT_EQ(top.climb_ms, -32.0);
    EXPECT_EQ(top.wind_speed_kmh, 317.5);
    EXPECT_EQ(top.wind_heading_deg, 180.0);

    // 0x1007 gives confidence 1 and an unscaled altitude of 7. Climb 1 gives 0.1, wind 7F unscaled
    // gives 63.5, and heading 0 gives 0.
    const auto low = bodyOf<Thermal>(frameLine(9, std::string(kZeroPosition) + "0710017F00"));
    EXPECT_EQ(low.confidence_pct, 14); // 1 of 7
    EXPECT_EQ(low.alt_m, 7);
    EXPECT_EQ(low.climb_ms, 0.1);
    EXPECT_EQ(low.wind_speed_kmh, 63.5);
}

} // namespace
} // namespace tarvo::fanet
