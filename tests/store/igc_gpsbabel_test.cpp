#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "export/igc_export.h"
#include "tests/store/store_files.h"

// Every IGC file written is read back by gpsbabel's IGC reader, each with
// all its points.
namespace tarvo::exporter {
namespace {

using store::testing::StoreFiles;

constexpr record::TimeMs noon = 1'796'817'600'000; // 2026-12-09T12:00:00Z

std::string run(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, got);
    EXPECT_EQ(pclose(pipe), 0) << command;
    return out;
}

TEST_F(StoreFiles, GpsbabelReadsEveryIgcFileBackWithAllItsPoints)
{
    // Two aircraft's tracks gathered from records, as an export from
    // journals gathers them.
    TrackCollector tracks;
    const fanet::Address anna{0x11, 0x02B5}, bert{0x08, 0x004C};
    std::vector<std::string> lines;
    std::vector<record::TimeMs> times;
    for (int i = 0; i < 120; ++i) {
        const double lat = 47.0 + 0.0013 * i;
        lines.push_back(store::testing::trackingLine(anna, lat, 8.0 + 0.002 * i, 900 + 7 * i, 35));
        times.push_back(noon + i * 2000);
        if (i % 3 == 0) {
            lines.push_back(store::testing::trackingLine(bert, -lat, -70.0 - 0.001 * i, 3000 - 5 * i, 80));
            times.push_back(noon + i * 2000 + 700);
        }
    }
    lines.push_back(store::testing::nameLine(anna, "Anna \"$x\r\n\xE9"));
    times.push_back(noon + 300'000);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const fanet::Decoded decoded = fanet::decodeLine(lines[i]);
        tracks.consume(record::Record{lines[i], times[i], decoded});
    }
    ASSERT_EQ(tracks.aircraft().size(), 2u);

    for (const auto& [address, track] : tracks.aircraft()) {
        SCOPED_TRACE(fanet::formatAddress(address));
        const std::string file = path(igcFileName(*track.points.front().time, address, 1));
        writeBytes(file, igcText({address, tracks.name(address), track.aircraft, track.points}));
        // -t: the fixes are a track, which unicsv writes only when asked.
        const std::string csv = run("gpsbabel -t -i igc -f '" + file + "' -o unicsv -F - 2>&1");

        std::istringstream rows(csv);
        std::string row;
        std::getline(rows, row);
        EXPECT_NE(row.find("Latitude,Longitude"), std::string::npos) << csv;
        std::size_t read = 0;
        while (std::getline(rows, row)) {
            const TrackPoint& want = track.points.at(read);
            double lat = 0, lon = 0;
            ASSERT_EQ(std::sscanf(row.c_str(), "%*d,%lf,%lf", &lat, &lon), 2) << row;
            EXPECT_NEAR(lat, want.position.lat_deg, 1e-4) << row;
            EXPECT_NEAR(lon, want.position.lon_deg, 1e-4) << row;
            EXPECT_NE(row.find("," + std::to_string(want.alt_m) + ".0,"), std::string::npos) << row;
            ++read;
        }
        EXPECT_EQ(read, track.points.size()) << csv;
    }
}

} // namespace
} // namespace tarvo::exporter
