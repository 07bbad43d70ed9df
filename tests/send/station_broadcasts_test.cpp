/*
 * Tests of reading a JSON weather file, either into a service report or into raw values, and of
 * StationBroadcasts, which enqueues the station's name and weather on a Sender at each tick. The
 * WeatherFile fixture gives every test its own temporary file and can backdate its modification
 * time, and the age checks use that time. A read yields either a value or a problem text.
 * Broadcasting sends nothing while the file is bad and passes each new problem to a callback once.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "send/station_broadcasts.h"

namespace tarvo::send {
namespace {

namespace fs = std::filesystem;

class WeatherFile : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // The random seed and the test name keep different runs and tests from sharing one file.
        path_ = (fs::temp_directory_path() /
                 ("tarvo-weather-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".json"))
                    .string();
    }
    // The non-throwing result of remove is ignored, so a file a test already deleted does no harm.
    void TearDown() override { fs::remove(path_); }
    // The file is truncated and rewritten, then backdated by age so the reader sees it as that
    // old.
    void write(const std::string& text, std::chrono::minutes age = std::chrono::minutes(0))
    {
        std::ofstream(path_, std::ios::binary | std::ios::trunc) << text;
        fs::last_write_time(path_, fs::file_time_type::clock::now() - age);
    }
    std::string path_;
};

TEST_F(WeatherFile, ReadsTheFieldsOfAServiceRecordAndSaysWhatIsWrong)
{
    const fanet::Position station{45.5, 6.25};
    const struct {
        std::string json;
        std::string problem; // empty: read
    } cases[] = {
        {R"({"temp_c":-3.5,"wind_heading_deg":225,"wind_speed_kmh":12.4,"wind_gust_kmh":40,"humidity_pct":82})",
         ""},
        {R"({"lat":46,"lon":7,"pressure_hpa":1013.2,"battery_pct":100})", ""},
        {R"({"temp_c":"warm"})", "\"temp_c\" is not a number"},
        {R"({"lat":46,"temp_c":3})", "\"lat\" and \"lon\" are not a position"},
        {R"({"lat":91,"lon":7,"temp_c":3})", "\"lat\" and \"lon\" are not a position"},
        {R"({"station":"x"})", "holds no weather value"},
        {R"([1,2])", "is not a JSON object"},
        {R"({"temp_c":3)", "is not JSON"},
        {"", "is not JSON"},
    };
    for (const auto& c : cases) {
        write(c.json);
        // Every file here is fresh, well inside the 10-minute limit.
        const auto read = readWeatherFile(path_, station, std::chrono::minutes(10));
        if (c.problem.empty()) {
            EXPECT_TRUE(std::holds_alternative<fanet::ServiceReport>(read)) << c.json;
        } else {
            ASSERT_TRUE(std::holds_alternative<std::string>(read)) << c.json;
            EXPECT_NE(std::get<std::string>(read).find(c.problem), std::string::npos)
                << c.json << ": " << std::get<std::string>(read);
        }
    }
    write(R"({"temp_c":-3.5,"wind_heading_deg":225,"wind_speed_kmh":12.4,"wind_gust_kmh":40})");
    const auto report =
        std::get<fanet::ServiceReport>(readWeatherFile(path_, station, std::chrono::minutes(10)));
    // The file holds no position, so the latitude is the station's 45.5.
    EXPECT_EQ(report.latitude, 45.5);
    EXPECT_EQ(report.windKmh, 12.4);
    EXPECT_EQ(report.gustsKmh, 40);
    EXPECT_EQ(report.windHeadingDegrees, 225);
    EXPECT_EQ(report.temperatureCelsius, -3.5);
    // humidity_pct is absent from this file, so the report leaves it empty.
    EXPECT_FALSE(report.humidityPercent);

    // Without a position anywhere, nothing to send.
    write(R"({"temp_c":3})");
    // Without lat/lon in the file and without a station position, the read is a problem text.
    EXPECT_TRUE(
        std::holds_alternative<std::string>(readWeatherFile(path_, std::nullopt, std::chrono::minutes(10))));
}

TEST_F(WeatherFile, ValuesAsTheyStandWithWhenTheyWereWritten)
{
    // The weather gateway's reading: no position needed, nothing filled in
    // (no direction of 0 for a wind without one), the write time as the
    // measurement's.
    write(R"({"wind_speed_kmh":12.4,"humidity_pct":82})", std::chrono::minutes(3));
    // The file time is read back so it can be compared exactly with the converted time below.
    const auto written = fs::last_write_time(path_);
    const auto read = readWeatherValues(path_, std::chrono::minutes(10));
    ASSERT_TRUE(std::holds_alternative<WeatherFileValues>(read)) << std::get<std::string>(read);
    const WeatherFileValues& values = std::get<WeatherFileValues>(read);
    EXPECT_EQ(values.weather.wind_speed_kmh, 12.4);
    EXPECT_EQ(values.weather.humidity_pct, 82);
    EXPECT_FALSE(values.weather.wind_heading_deg);
    EXPECT_FALSE(values.weather.wind_gust_kmh);
    EXPECT_FALSE(values.lat);
    // The file was backdated 3 minutes, 180 s; the bounds leave room for a slow run.
    const auto age = std::chrono::system_clock::now() - values.written;
    EXPECT_GT(age, std::chrono::seconds(179));
    EXPECT_LT(age, std::chrono::seconds(240));
    // written is the file's modification time moved onto the system clock.
    EXPECT_EQ(values.written.time_since_epoch(), std::chrono::file_clock::to_sys(written).time_since_epoch());

    // Too old to broadcast is too old to read.
    write(R"({"temp_c":3})", std::chrono::minutes(11));
    EXPECT_TRUE(std::holds_alternative<std::string>(readWeatherValues(path_, std::chrono::minutes(10))));
}

TEST_F(WeatherFile, BroadcastsOnScheduleAndReportsAProblemOnce)
{
    std::vector<std::string> written;
    std::vector<std::string> reports;
    Sender::Options senderOptions;
    // 60 per minute keeps the cap from holding back these few sends.
    senderOptions.maxPerMinute = 60;
    Sender sender(
        senderOptions,
        [&](std::string_view command) {
            // Only the first six characters are kept: "#FNT 2" for the name, "#FNT 4" for the
            // weather.
            written.emplace_back(command.substr(0, 6));
            return true;
        },
        [](const Event&) {});
    StationBroadcasts::Options options;
    options.name = std::get<Outgoing>(nameFrame("Forclaz"));
    options.weatherFile = path_;
    options.station = fanet::Position{45.5, 6.25};
    StationBroadcasts broadcasts(options, sender, [&](const std::string& text) { reports.push_back(text); });
    // Three rounds of tick and OK let every queued command go out and end before the next check.
    const auto answerAll = [&](SteadyMs now) {
        for (int i = 0; i < 3; ++i) {
            sender.tick(now);
            sender.reply({"FNR", {"OK"}}, now);
        }
    };

    write(R"({"temp_c":3})");
    broadcasts.tick(0);
    answerAll(0);
    // The first tick sends the name, then the weather.
    EXPECT_EQ(written, (std::vector<std::string>{"#FNT 2", "#FNT 4"}));
    // Weather repeats every 40 s: nothing at 39'999, and a send at 40'000.
    broadcasts.tick(39'999);
    answerAll(39'999);
    EXPECT_EQ(written.size(), 2U);
    broadcasts.tick(40'000);
    answerAll(40'000);
    EXPECT_EQ(written.back(), "#FNT 4");

    // Stale: said once, not sent, however often it comes round.
    write(R"({"temp_c":3})", std::chrono::minutes(11));
    // Ticks at 80'000, 120'000, 160'000 and 200'000 with a stale file send nothing and report
    // once.
    for (SteadyMs now = 80'000; now <= 200'000; now += 40'000) {
        broadcasts.tick(now);
        answerAll(now);
    }
    EXPECT_EQ(written.size(), 3U);
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_NE(reports[0].find("older than 10 minutes"), std::string::npos);
    // Missing: a new problem, said once too; then good again.
    fs::remove(path_);
    // The missing file is reported at the first of the two ticks only.
    broadcasts.tick(240'000);
    broadcasts.tick(280'000);
    EXPECT_EQ(reports.size(), 2U);
    write(R"({"temp_c":3})");
    broadcasts.tick(320'000);
    answerAll(320'000);
    // Recovery is reported as well, the third report, and the weather goes out again.
    EXPECT_EQ(reports.size(), 3U);
    EXPECT_EQ(written.size(), 4U);

    // The name again ten minutes after the first.
    broadcasts.tick(600'000);
    answerAll(600'000);
    EXPECT_EQ(written[written.size() - 2], "#FNT 2");
}

} // namespace
} // namespace tarvo::send
