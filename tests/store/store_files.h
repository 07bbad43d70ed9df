#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fanet/encode.h"

namespace tarvo::store::testing {

namespace fs = std::filesystem;

// A folder of the test's own, emptied before and removed after.
class StoreFiles : public ::testing::Test {
  protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() /
               (std::string("tarvo-store-") + info->test_suite_name() + "-" + info->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    static std::string readBytes(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void writeBytes(const std::string& file, const std::string& bytes)
    {
        std::ofstream(file, std::ios::binary) << bytes;
    }

    fs::path dir_;
};

// "#FNF ..." of a frame, without its LF.
inline std::string frameLine(fanet::Address src, std::uint8_t type, const std::vector<std::uint8_t>& payload)
{
    fanet::FrameFields fields;
    fields.src = src;
    fields.type = type;
    std::string line = fanet::encodeFrameLine(fields, payload);
    line.pop_back();
    return line;
}

// A paraglider's tracking frame.
inline std::string trackingLine(fanet::Address src, double lat, double lon, double alt_m, double speed_kmh,
                                double climb_ms = 0)
{
    fanet::TrackingFix fix;
    fix.latitude = lat;
    fix.longitude = lon;
    fix.aircraftType = fanet::AircraftType::Paraglider;
    fix.altitudeMetres = alt_m;
    fix.speedKmh = speed_kmh;
    fix.climbMetresPerSecond = climb_ms;
    return frameLine(src, fanet::frame_type::kTracking, fanet::encodeTracking(fix));
}

inline std::string nameLine(fanet::Address src, std::string_view name)
{
    return frameLine(src, fanet::frame_type::kName, fanet::encodeName(name));
}

inline std::string groundLine(fanet::Address src, double lat, double lon, fanet::GroundState state)
{
    return frameLine(src, fanet::frame_type::kGroundTracking, fanet::encodeGroundTracking(lat, lon, state));
}

} // namespace tarvo::store::testing
