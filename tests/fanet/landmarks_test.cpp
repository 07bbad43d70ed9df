// Landmarks: header fields, every element layout, positions relative to the
// one before (across whole-degree boundaries, south and west), short frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fanet/fanet_test_support.h"

namespace tarvo::fanet {
namespace {

using test::bodyOf;
using test::frameLine;

// Absolute positions and positions compressed against the one before them.
const std::string kAbs47N8E = "0AD84258B005";
// Each absolute constant is six bytes and each relative one four; a relative one decodes to the
// position in its name only when it follows the position named just before it.
const std::string kRel4701N802E = "47818F02";
const std::string kAbs469N79E = "A1B342239E05";
const std::string kRel472N83E = "99996626";
const std::string kRel476N87E = "CE4C9AD9"; // 48 the nearest whole degree: other parity
const std::string kRel469N81E = "34F3CC0C"; // back below the odd degree
const std::string kAbs33S70W = "2A11D1FE38CE";
const std::string kRel333S704W = "9AD9CE4C";
const std::string kRel337S706W = "662632B3";

// Used as the EXPECT_NEAR tolerance for both latitude and longitude, absolute elements included.
constexpr double kCompressed = 0.0001; // a fraction of a degree in 15 bits

// Checks an element against a position in degrees, with south and west given as negative numbers.
void expectAt(const LandmarkElement& element, double lat, double lon)
{
    EXPECT_NEAR(element.position.lat_deg, lat, kCompressed);
    EXPECT_NEAR(element.position.lon_deg, lon, kCompressed);
}

TEST(FanetLandmarks, TextEndsAtNul)
{
    // Header 00 00 and one absolute position; the remaining bytes are text, cut at the 00 byte, so
    // the bytes after it never reach the string.
    const auto l = bodyOf<Landmarks>(frameLine(5, "0000" + kAbs47N8E + "486900787878"));
    EXPECT_EQ(l.ttl_min, 10);
    EXPECT_EQ(l.subtype, 0);
    EXPECT_EQ(l.layer, 0);
    EXPECT_FALSE(l.wind_sectors);
    ASSERT_EQ(l.elements.size(), 1u);
    expectAt(l.elements[0], 47.0, 8.0);
    EXPECT_EQ(l.text, "Hi");
}

TEST(FanetLandmarks, LineWithWindSectors)
{
    // The 0x10 in the second header byte makes a wind-sector byte (81) follow the header before
    // the first position, and that byte's low nibble gives the layer (2).
    const auto l = bodyOf<Landmarks>(frameLine(5, "111281" + kAbs47N8E + kRel4701N802E));
    EXPECT_EQ(l.ttl_min, 20);
    EXPECT_EQ(l.subtype, 1);
    EXPECT_EQ(l.layer, 2);
    EXPECT_EQ(l.wind_sectors, 0x81);
    ASSERT_EQ(l.elements.size(), 2u);
    expectAt(l.elements[0], 47.0, 8.0);
    expectAt(l.elements[1], 47.01, 8.02);
    // Plain line points carry neither a radius nor an altitude.
    EXPECT_FALSE(l.elements[1].radius_m);
    EXPECT_FALSE(l.elements[1].alt_m);
}

TEST(FanetLandmarks, RelativePositionsAcrossWholeDegrees)
{
    // Relative points are decoded in order, each against the position decoded just before it, so
    // reordering the constants changes every later expected coordinate.
    const auto area =
        bodyOf<Landmarks>(frameLine(5, "0301" + kAbs469N79E + kRel472N83E + kRel476N87E + kRel469N81E));
    EXPECT_EQ(area.subtype, 3);
    EXPECT_EQ(area.layer, 1);
    ASSERT_EQ(area.elements.size(), 4u);
    expectAt(area.elements[0], 46.9, 7.9);
    expectAt(area.elements[1], 47.2, 8.3);
    expectAt(area.elements[2], 47.6, 8.7);
    expectAt(area.elements[3], 46.9, 8.1);

    // The same relative decoding south of the equator and west of Greenwich, where coordinates
    // grow more negative.
    const auto south = bodyOf<Landmarks>(frameLine(5, "0200" + kAbs33S70W + kRel333S704W + kRel337S706W));
    ASSERT_EQ(south.elements.size(), 3u);
    expectAt(south.elements[0], -33.0, -70.0);
    expectAt(south.elements[1], -33.3, -70.4);
    expectAt(south.elements[2], -33.7, -70.6);
}

TEST(FanetLandmarks, CirclesWithRadii)
{
    // 3 bytes after the last circle make no element and are ignored
    const auto l =
        bodyOf<Landmarks>(frameLine(5, "9502" + kAbs47N8E + "0A" + kRel4701N802E + "81" + "AABBCC"));
    // The subtype is the low nibble of the first header byte (0x95 gives 5), and the layer is the
    // low nibble of the second.
    EXPECT_EQ(l.ttl_min, 120);
    EXPECT_EQ(l.subtype, 5);
    ASSERT_EQ(l.elements.size(), 2u);
    // Radius byte 0x0A has its high bit clear, so 10 x 50 m = 500 m.
    EXPECT_EQ(l.elements[0].radius_m, 500.0);
    EXPECT_EQ(l.elements[1].radius_m, 400.0); // 1 x 50 m x 8
    expectAt(l.elements[1], 47.01, 8.02);
    EXPECT_FALSE(l.elements[0].alt_m);
}

TEST(FanetLandmarks, ThreeDimensionalShapes)
{
    // Subtype 7 gives each point its own altitude byte after its position: 81 for the first, 7F
    // for the second.
    const auto line = bodyOf<Landmarks>(frameLine(5, "0703" + kAbs47N8E + "81" + kRel4701N802E + "7F"));
    ASSERT_EQ(line.elements.size(), 2u);
    EXPECT_EQ(line.elements[0].alt_m, -450);
    EXPECT_EQ(line.elements[1].alt_m, 5900);
    // A 3D line point has a single altitude and never a top.
    EXPECT_FALSE(line.elements[0].alt_top_m);

    // Subtype 8 puts two altitude bytes (EB 00) between the header and the first point, and the
    // bottom and top they give are copied to each of the four elements.
    const auto area =
        bodyOf<Landmarks>(frameLine(5, "080F"
                                       "EB00" +
                                           kAbs469N79E + kRel472N83E + kRel476N87E + kRel469N81E));
    EXPECT_EQ(area.layer, 15);
    ASSERT_EQ(area.elements.size(), 4u);
    for (const LandmarkElement& e : area.elements) {
        EXPECT_EQ(e.alt_m, 2200);
        EXPECT_EQ(e.alt_top_m, 2725);
    }
    expectAt(area.elements[3], 46.9, 8.1);

    // Subtype 9 circles take a radius byte after each position, as in subtype 5, and one shared
    // pair of altitude bytes (93 1B) after the last circle.
    const auto cylinders = bodyOf<Landmarks>(frameLine(5, "F904" + kAbs47N8E + "0A" + kRel4701N802E +
                                                              "81"
                                                              "931B"));
    EXPECT_EQ(cylinders.ttl_min, 480);
    EXPECT_EQ(cylinders.layer, 4);
    ASSERT_EQ(cylinders.elements.size(), 2u);
    EXPECT_EQ(cylinders.elements[0].radius_m, 500.0);
    EXPECT_EQ(cylinders.elements[1].radius_m, 400.0);
    for (const LandmarkElement& e : cylinders.elements) {
        EXPECT_EQ(e.alt_m, 0);
        EXPECT_EQ(e.alt_top_m, 3400);
    }
}

TEST(FanetLandmarks, UndefinedSubtypeKeepsTheHeader)
{
    // Subtype 12 has no element layout, so the header is still returned and the two bytes after it
    // are skipped without an error.
    const auto l = bodyOf<Landmarks>(frameLine(5, "0C00DEAD"));
    EXPECT_EQ(l.subtype, 12);
    EXPECT_TRUE(l.elements.empty());
}

TEST(FanetLandmarks, FullPayloadOfRelativePoints)
{
    // 2 header bytes + 6 absolute + 61 x 4 relative = 252, plus 3 leftover bytes = 255, the
    // largest payload; the leftover is too short for another point and is dropped, giving 1 + 61 =
    // 62 elements.
    std::string hex = "0100" + kAbs47N8E;
    for (int i = 0; i < 61; ++i)
        hex += "00000000";
    hex += "000000";
    ASSERT_EQ(hex.size(), 510u);
    EXPECT_EQ(bodyOf<Landmarks>(frameLine(5, hex)).elements.size(), 62u);
}

// A landmark payload too short for its layout, with the byte count the error detail must name.
struct ShortCase {
    const char* legend;
    std::string hex;
    std::size_t needed;
};

TEST(FanetLandmarks, ShortFrames)
{
    // The needed counts follow the layouts: 2 header bytes, one wind byte when flagged, 6 for the
    // absolute position and 4 per relative one, two points for a line and three for an area, plus
    // radius and altitude bytes; e.g. a 3D area of two points needs 2 + 2 + 6 + 4 + 4 = 18.
    const std::vector<ShortCase> cases{
        {"one byte", "00", 2},
        {"wind sectors missing", "0010", 3},
        {"text without its position",
         "0000"
         "0AD842",
         8},
        {"line of one point", "011081" + kAbs47N8E, 13},
        {"area of two points", "0300" + kAbs47N8E + kRel4701N802E, 16},
        {"3D area of two points",
         "0800"
         "EB00" +
             kAbs47N8E + kRel4701N802E,
         18},
        {"cylinder without altitudes", "0900" + kAbs47N8E + "0A", 11},
        {"3D line of one point", "0700" + kAbs47N8E + "81", 14},
        {"circle without radius", "0500" + kAbs47N8E, 9},
    };
    // Each case must fail as Short, and its detail names the needed count and the bytes actually
    // given (hex digits / 2).
    for (const ShortCase& c : cases) {
        SCOPED_TRACE(c.legend);
        const Error e = test::errorOf(frameLine(5, c.hex));
        EXPECT_EQ(e.kind, ErrorKind::Short);
        EXPECT_EQ(e.detail, "type 5 (landmarks) needs " + std::to_string(c.needed) + " payload bytes, got " +
                                std::to_string(c.hex.size() / 2));
    }
}

} // namespace
} // namespace tarvo::fanet
