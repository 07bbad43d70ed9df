#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/igc_export.h"

namespace tarvo::exporter {
namespace {

constexpr record::TimeMs noon = 1'796'817'600'000; // 2026-12-09T12:00:00Z

TEST(Igc, WritesAFlightInTimeOrderWithCrLf)
{
    const std::vector<TrackPoint> points{
        {{-33.8688, 151.2093}, 12, noon + 1500},        // south and east
        {{47.5, -0.25}, -20, noon},                     // below the sea, just west of Greenwich
        {{47.6, -0.25}, 999, noon + 900},               // the same second as the one before: left out
        {{47.7, 190.0}, 100, std::nullopt},             // no time: left out
        {{90.00001, -200.5}, 123456, noon + 3'600'000}, // clamped, wrapped
    };
    const std::string igc = igcText({{0x11, 0x02B5}, "Zo\xEB", fanet::AircraftType::Hangglider, points});
    EXPECT_EQ(igc, "AXXXTRVTarvo FANET ground station\r\n"
                   "HFDTEDATE:091226,01\r\n"
                   "HFPLTPILOTINCHARGE:Zoe\r\n"
                   "HFGTYGLIDERTYPE:hangglider\r\n"
                   "HFGIDGLIDERID:FANET 11:02B5\r\n"
                   "HFDTMGPSDATUM:WGS84\r\n"
                   "HFFTYFRTYPE:Rebuilt from received FANET positions,not a flight recorder\r\n"
                   "LXXXRebuilt by a ground station from the FANET positions it received:\r\n"
                   "LXXXnot the pilot's own flight recorder; gaps where nothing was heard.\r\n"
                   "B1200004730000N00015000WA00000-0020\r\n"
                   "B1200013352128S15112558EA0000000012\r\n"
                   "B1300009000000N15930000EA0000099999\r\n");
    for (std::size_t at = igc.find('\n'); at != std::string::npos; at = igc.find('\n', at + 1))
        ASSERT_EQ(igc[at - 1], '\r');
    EXPECT_EQ(igc.find("\nG"), std::string::npos);
    EXPECT_EQ(igcText({{1, 1}, "", fanet::AircraftType::Other, std::span(points).subspan(3, 1)}), "");
}

TEST(Igc, TheNameFromTheRadioCannotBreakTheFile)
{
    struct Case {
        std::string name, header;
    } cases[] = {
        {"Ren\xE9 M\xFCller", "Rene Muller"},
        {"x\r\nG0123\r\nB", "x__G0123__B"},
        {"$*!\\^~\x7F\x80\x9D\xD7", "__________"},
        {std::string(60, 'a'), std::string(40, 'a')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        const std::string igc = igcText(
            {{1, 1}, c.name, fanet::AircraftType::Paraglider, std::vector<TrackPoint>{{{47, 8}, 900, noon}}});
        EXPECT_NE(igc.find("\r\nHFPLTPILOTINCHARGE:" + c.header + "\r\n"), std::string::npos) << igc;
        for (const char ch : igc)
            ASSERT_TRUE((ch >= 0x20 && ch < 0x7F) || ch == '\r' || ch == '\n') << int(ch);
    }
}

TEST(Igc, FileNames)
{
    EXPECT_EQ(igcFileName(noon, {0x11, 0x02B5}, 1), "2026-12-09-XXX-1102B5-01.igc");
    EXPECT_EQ(igcFileName(noon - 12 * 3'600'000 - 1, {0xFB, 0xFFFF}, 12), "2026-12-08-XXX-FBFFFF-12.igc");
}

} // namespace
} // namespace tarvo::exporter
