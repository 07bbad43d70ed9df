/*
 * Checks the helpers that read a "#FNF" text line. hexValue reads a bounded run of hex characters,
 * and position24 builds a signed 24-bit value from three hex pairs. parseFrameHeader splits a line
 * held by a LineFixture into a header that keeps the payload as text, and payloadByte reads bytes
 * from that text. The number readers never refuse text: other characters are folded in, a NUL ends
 * reading and missing characters count as zero.
 */
#include <gtest/gtest.h>

#include <string>

#include "display/frame_parser.h"
#include "tests/receive/test_support.h"

namespace tarvo {
namespace {

using namespace std::string_literals;
using test::LineFixture;

// A non-hex character's own code is ORed in where a digit would go after the 4-bit shift, so "1G"
// is 0x10 | 0x47 = 0x57 and two 0xFF bytes give 0xFF0 | 0xFF = 0xFFF. Characters past maxDigits
// are not read, so "123" with two digits gives 0x12.
TEST(HexValue, ReadsDigitsAndFoldsOtherCharactersIn)
{
    struct Case {
        std::string text;
        std::uint8_t maxDigits;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {"7F", 2, 127},
        {"7f", 2, 127},
        {"7", 2, 7},
        {"", 2, 0},
        {"123", 2, 0x12},
        {"7F", 0, 0},
        {"1G", 2, 0x57},
        {"1,", 2, 0x3C}, // a comma in payload text
        {"4\0"
         "1"s,
         2, 4},                         // stops at a NUL
        {"FFFFFFFFFF", 10, 0xFFFFFFFF}, // modulo 2^32
        {"\xFF\xFF", 2, 0xFFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(display::hexValue(c.text, c.maxDigits), c.expected) << c.text;
}

// Pairs are taken least significant first. The result is sign-extended from bit 23 only when that
// bit is set: "0000Z0" keeps its low 24 bits 0xA00000 and becomes 0xA00000 - 0x1000000 =
// -0x600000, while "0000G0" keeps the whole 0x4700000.
TEST(Position24, IsLittleEndianTwosComplement)
{
    const std::pair<const char*, std::int32_t> cases[] = {
        {"FFFFFF", -1},
        {"000080", -8388608},
        {"FFFF7F", 8388607},
        {"0AD842", 4380682},
        {"000000", 0},
        {"0A", 10}, // missing characters read as 0
        {"", 0},
        {"0000G0", 0x4700000}, // 'G' reaches past bit 23 with bit 23 clear: kept
        {"0000 0", 0x2000000},
        {"0000Z0", -0x600000}, // 'Z' sets bit 23: the sign
        {"00001Z", 0x5A0000},  // 0x10 | 0x5A
        {"G00000", 0x470},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(display::position24(text), expected) << text;
}

TEST(ParseFrameHeader, SplitsTheSixFields)
{
    LineFixture fixture("#FNF 1,2B5,1,0,1,B,0AD84279D2070010000000\n");
    const auto header = display::parseFrameHeader(fixture.line());
    ASSERT_TRUE(header);
    EXPECT_STREQ(header->manufacturer.data(), "1");
    EXPECT_STREQ(header->deviceId.data(), "2B5");
    EXPECT_EQ(header->frameType, 1);
    EXPECT_EQ(header->payloadLength, 11);
    EXPECT_EQ(header->payloadText, "0AD84279D2070010000000\n");
}

// Refused here: a tab or missing space after the tag, a lower-case tag, and too few separators.
TEST(ParseFrameHeader, RefusesWhatIsNoCompleteFrameLine)
{
    const char* lines[] = {
        "#FNF\t1,2,1,0,1,B,00\n", "#fnf 1,2,1,0,1,B,00\n", "\n",
        "#FNF 1,2,1,0,1\n",       "#FNF1,2,1,0,1,B,0\n",   "#\n",
    };
    for (const char* text : lines) {
        LineFixture fixture(text);
        EXPECT_FALSE(display::parseFrameHeader(fixture.line())) << text;
    }
}

TEST(ParseFrameHeader, TakesFieldsAsTheyStand)
{
    struct Case {
        std::string line;
        const char* manufacturer;
        const char* deviceId;
        std::uint8_t type;
        std::uint8_t length;
        std::string payload;
    };
    // The type field is read as two hex digits, so "1B5" gives 0x1B, and an empty field reads 0.
    // The manufacturer stops at four characters or at a NUL, yet parsing goes on through the rest
    // of the line.
    const Case cases[] = {
        {"#FNF 1,2,1,0,1,B\n", "1", "2", 1, 11, ""}, // sixth separator is the LF
        {"#FNF 12345, 2B5,1,0,01,B,AA\n", "1234", " 2B5", 1, 11, "AA\n"},
        {"#FNF ,,,,1B5,,\n", "", "", 0x1B, 0, "\n"},
        {"#FNF 1,2,1,0,,0B,1,2,3\n", "1", "2", 0, 11, "1,2,3\n"}, // later commas are payload
        {"#FNF 1\0"
         "9,2,1,0,1,1,41\n"s,
         "1", "2", 1, 1, "41\n"}, // NUL ends the text only
        {"#FNF abcdef,ABCDEF,x,y,4,E,\n", "abcd", "ABCD", 4, 14, "\n"},
    };
    for (const Case& c : cases) {
        LineFixture fixture(c.line);
        const auto header = display::parseFrameHeader(fixture.line());
        ASSERT_TRUE(header) << c.line;
        EXPECT_STREQ(header->manufacturer.data(), c.manufacturer) << c.line;
        EXPECT_STREQ(header->deviceId.data(), c.deviceId) << c.line;
        EXPECT_EQ(header->frameType, c.type) << c.line;
        EXPECT_EQ(header->payloadLength, c.length) << c.line;
        EXPECT_EQ(header->payloadText, c.payload) << c.line;
    }
}

// Bytes are hex pairs counted from the start of payloadText. With an odd count the last pair is
// '4' plus the LF, folded in as 0x40 | 0x0A = 0x4A. Indexes past the text give 0.
TEST(PayloadByte, ReadsPairsAndTheLineFeedAlone)
{
    LineFixture fixture("#FNF 1,2,2,0,2,3,414\n");
    const auto header = display::parseFrameHeader(fixture.line());
    ASSERT_TRUE(header);
    EXPECT_EQ(payloadByte(*header, 0), 0x41u);
    EXPECT_EQ(payloadByte(*header, 1), 0x4Au); // '4' then the LF's own code
    EXPECT_EQ(payloadByte(*header, 2), 0u);
    EXPECT_EQ(payloadByte(*header, 200), 0u);
}

} // namespace
} // namespace tarvo
