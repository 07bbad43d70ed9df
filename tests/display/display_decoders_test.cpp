#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "display/display_decoders.h"
#include "tests/receive/test_support.h"

namespace tarvo {
namespace {

using test::LineFixture;

std::optional<std::string> decode(const std::string& line)
{
    LineFixture fixture(line);
    const std::optional<display::DisplayLine> shown = display::decodeFrameLine(fixture.line());
    if (!shown) return std::nullopt;
    return std::string(shown->view());
}

struct DecodeCase {
    const char* legend;
    std::string line;
    std::optional<std::string> expected;
};

void runCases(const std::vector<DecodeCase>& cases)
{
    for (const DecodeCase& c : cases)
        EXPECT_EQ(decode(c.line), c.expected) << c.legend << ": " << c.line;
}

TEST(DecodeTracking, ShowsTypeSenderAndPosition)
{
    runCases({
        {"47 N 11 E paraglider", "#FNF 1,2B5,1,0,1,B,0AD84279D2070010000000\n",
         "Tracking from Paraglider 1:2B5 at Pos   47.0000   11.0000"},
        {"south and west", "#FNF 1,2B5,1,0,1,B,1F5BD0F8DDCD0010000000\n",
         "Tracking from Paraglider 1:2B5 at Pos  -33.5000  -70.5000"},
        {"most negative", "#FNF 1,2B5,1,0,1,B,0000800000800050000000\n",
         "Tracking from Powered Aircraft 1:2B5 at Pos  -90.0007 -180.0015"},
        {"type bits 0", "#FNF FB,ABCD,1,0,1,B,000000000000FF8F000000\n",
         "Tracking from ??? FB:ABCD at Pos    0.0000    0.0000"},
        {"type 7, other bits ignored", "#FNF 1,1,1,0,1,B,0000000000000070000000\n",
         "Tracking from UAV 1:1 at Pos    0.0000    0.0000"},
        {"raw -1 keeps its sign", "#FNF 1,1,1,0,1,B,FFFFFFFFFFFF0020000000\n",
         "Tracking from Hangglider 1:1 at Pos   -0.0000   -0.0000"},
        {"no payload, length 11", "#FNF 1,2B5,1,0,1,B\n",
         "Tracking from ??? 1:2B5 at Pos    0.0000    0.0000"},
        {"short payload: the LF is read as a digit, then zeros", "#FNF 1,2,1,0,1,B,0AD842\n",
         "Tracking from ??? 1:2 at Pos   47.0000    0.0002"},
    });
}

TEST(DecodeTracking, RefusesOtherLengths)
{
    runCases({
        {"10", "#FNF 1,2B5,1,0,1,A,0AD84279D20700100000\n", "Tracking with wrong data info!"},
        {"12", "#FNF 1,2B5,1,0,1,C,0AD84279D207001000000000\n", "Tracking with wrong data info!"},
        {"13", "#FNF 1,2B5,1,0,1,D,0AD84279D20700100000000000\n", "Tracking with wrong data info!"},
        {"0", "#FNF 1,2B5,1,0,1,0,\n", "Tracking with wrong data info!"},
    });
}

TEST(DecodeName, ShowsTheNameUpToItsEnd)
{
    runCases({
        {"plain", "#FNF 1,2B5,1,0,2,8,4A6F6520426C6F67\n", "Name from 1:2B5 'Joe Blog'"},
        {"empty", "#FNF 1,2B5,1,0,2,0,\n", "Name from 1:2B5 ''"},
        {"zero byte ends it", "#FNF 1,2B5,1,0,2,4,41004243\n", "Name from 1:2B5 'A'"},
        {"declared longer: the LF counts once", "#FNF 1,2B5,1,0,2,9,4142\n", "Name from 1:2B5 'AB\n'"},
        {"odd text: last digit with the LF", "#FNF 1,2B5,1,0,2,9,414\n", "Name from 1:2B5 'AJ'"},
        {"8-bit characters pass", "#FNF 7,3,1,0,2,3,E4F6FC\n", "Name from 7:3 '\xE4\xF6\xFC'"},
        {"length counts only", "#FNF 1,2,1,0,2,2,41424344\n", "Name from 1:2 'AB'"},
    });
}

TEST(DecodeName, ShowsAtMost128Characters)
{
    // A frame line holds at most 122 payload bytes, so build the header by
    // hand: declared 200, text of 128 pairs does not fit a received line, but
    // the decoder itself must still stop at 128.
    std::string payload;
    for (int i = 0; i < 130; ++i)
        payload += "41";
    LineFixture fixture("#FNF 1,2,1,0,2,C8," + payload + "\n");
    display::FrameHeader header;
    header.manufacturer = {'1'};
    header.deviceId = {'2'};
    header.frameType = 2;
    header.payloadLength = 200;
    header.payloadText = fixture.line().view().substr(18);
    EXPECT_EQ(std::string(display::decodeName(header).view()),
              "Name from 1:2 '" + std::string(128, 'A') + "'");
}

TEST(DecodeMessage, SkipsTheHeaderByte)
{
    runCases({
        {"plain", "#FNF 1,2B5,1,0,3,6,0048656C6C6F\n", "Message from 1:2B5 'Hello'"},
        {"one byte", "#FNF 1,2B5,1,0,3,1,00\n", "Message from 1:2B5 ''"},
        {"none", "#FNF 1,2B5,1,0,3,0,\n", "Message from 1:2B5 ''"},
        {"declared longer", "#FNF 1,2B5,1,0,3,9,014142\n", "Message from 1:2B5 'AB\n'"},
    });
    std::string payload = "00";
    for (int i = 0; i < 127; ++i)
        payload += "4D";
    std::string line = "#FNF 1,2,1,0,3,80," + payload + "\n";
    LineFixture fixture(line);
    display::FrameHeader header;
    header.manufacturer = {'F', 'F', 'F', 'F'};
    header.deviceId = {'F', 'F', 'F', 'F'};
    header.frameType = 3;
    header.payloadLength = 128;
    header.payloadText = fixture.line().view().substr(18);
    const display::DisplayLine longest = display::decodeMessage(header);
    EXPECT_EQ(longest.size(), 152u); // the longest display line there is
    EXPECT_EQ(std::string(longest.view()), "Message from FFFF:FFFF '" + std::string(127, 'M') + "'");
}

std::string weather(const std::string& temperature, const std::string& heading, const std::string& wind,
                    const std::string& gusts, const std::string& humidity, const std::string& pressure)
{
    return "Weatherinfo from 1:2B5 at Pos   47.0000   11.0000 " + temperature + "\xB0" + "C " + heading +
           "\xB0 " + wind + "km/h " + gusts + "km/h " + humidity + "% " + pressure + "hPa";
}

// A service frame over the reference bytes with some of them replaced.
std::string serviceLine(const std::string& temp, const std::string& heading, const std::string& wind,
                        const std::string& gusts, const std::string& humidity, const std::string& pressure)
{
    return "#FNF 1,2B5,1,0,4,E,780AD84279D207" + temp + heading + wind + gusts + humidity + pressure + "\n";
}

TEST(DecodeService, ShowsTheWeather)
{
    runCases({
        {"reference", "#FNF 1,2B5,1,0,4,E,780AD84279D2072D400F857D1900\n",
         weather(" 22.5", "  88", "  3.0", "  5.0", "50.0", " 430.3")},
        {"temperature FF", serviceLine("FF", "40", "0F", "85", "7D", "1900"),
         weather(" -0.5", "  88", "  3.0", "  5.0", "50.0", " 430.3")},
        {"temperature 80, 7F", serviceLine("80", "0F", "7F", "80", "FA", "0000"),
         weather("-64.0", "   0", " 25.4", "  0.0", "100.0", " 430.0")},
        {"temperature 7F", serviceLine("7F", "10", "81", "FF", "00", "0500"),
         weather(" 63.5", "  22", "  1.0", "127.0", " 0.0", " 430.0")},
        {"heading FF, pressure 2D", serviceLine("00", "FF", "00", "00", "01", "2D00"),
         weather("  0.0", " 330", "  0.0", "  0.0", " 0.4", " 430.5")},
        {"pressure 125 and top", serviceLine("00", "00", "00", "00", "00", "7D00"),
         weather("  0.0", "   0", "  0.0", "  0.0", " 0.0", " 431.3")},
        {"pressure FFFF", serviceLine("00", "00", "00", "00", "00", "FFFF"),
         weather("  0.0", "   0", "  0.0", "  0.0", " 0.0", "1085.3")},
    });
}

TEST(DecodeService, RefusesOtherHeadersAndLengths)
{
    runCases({
        {"header 79", "#FNF 1,2B5,1,0,4,E,790AD84279D2072D400F857D1900\n",
         "Weatherinfo with unknown data info!"},
        {"13 bytes", "#FNF 1,2B5,1,0,4,D,780AD84279D2072D400F857D19\n",
         "Weatherinfo with unknown data info!"},
        {"15 bytes", "#FNF 1,2B5,1,0,4,F,780AD84279D2072D400F857D190000\n",
         "Weatherinfo with unknown data info!"},
    });
}

TEST(DecodeFrameLine, ShowsOnlyTheFourTypes)
{
    runCases({
        {"type 0", "#FNF 1,2B5,1,0,0,2,0000\n", std::nullopt},
        {"type 5", "#FNF 1,2B5,1,0,5,2,0000\n", std::nullopt},
        {"type 1B5 is 1B", "#FNF 1,2B5,1,0,1B5,2,0000\n", std::nullopt},
        {"type 01", "#FNF 1,2B5,1,0,01,0,\n", "Tracking with wrong data info!"},
        {"no frame", "#DGP OK\n", std::nullopt},
        {"lone LF", "\n", std::nullopt},
        {"CR before LF is payload", "#FNF 1,2B5,1,0,2,1,41\r\n", "Name from 1:2B5 'A'"},
    });
}

TEST(AircraftTypeName, NamesAllEight)
{
    const char* names[] = {"???",    "Paraglider",       "Hangglider", "Balloon",
                           "Glider", "Powered Aircraft", "Helicopter", "UAV"};
    for (unsigned t = 0; t < 8; ++t)
        EXPECT_STREQ(display::aircraftTypeName(t), names[t]);
}

} // namespace
} // namespace tarvo
