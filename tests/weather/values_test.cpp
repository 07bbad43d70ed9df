// Plausibility and the window's report: what a station says becomes one
// report per window, and what it cannot have said never goes out.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "weather/report.h"
#include "weather/sample.h"

namespace tarvo::weather {
namespace {

Sample windSample(TimeMs t, double dir, double speed, double gust)
{
    Sample s;
    s.time = t;
    s.wind_dir_deg = dir;
    s.wind_speed_kmh = speed;
    s.wind_gust_kmh = gust;
    return s;
}

struct PlausibilityCase {
    const char* what;
    Sample sample;
    int withheld;
    bool windKept, tempKept, humidityKept, pressureKept;
};

TEST(Plausibility, WithholdsWhatFanetCannotCarryOrTheAirCannotDo)
{
    const auto full = [](double speed, double gust, double dir, double t, double h, double p) {
        Sample s = windSample(1000, dir, speed, gust);
        s.temp_c = t;
        s.humidity_pct = h;
        s.pressure_hpa = p;
        return s;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const PlausibilityCase cases[] = {
        {"all plausible", full(12.4, 40, 225, -3.5, 82, 1013.2), 0, true, true, true, true},
        {"speed at the field's largest code", full(127, 127, 90, 10, 50, 1000), 3, false, true, true, true},
        {"gust below the speed", full(30, 20, 90, 10, 50, 1000), 3, false, true, true, true},
        {"a peer's 2147483647", full(2147483647.0, 2147483647.0, 90, 10, 50, 1000), 3, false, true, true,
         true},
        {"negative speed", full(-1, 5, 90, 10, 50, 1000), 3, false, true, true, true},
        {"direction past 360", full(10, 12, 400, 10, 50, 1000), 3, false, true, true, true},
        {"150 degrees", full(10, 12, 90, 150, 50, 1000), 1, true, false, true, true},
        {"temperature's largest code", full(10, 12, 90, 63.5, 50, 1000), 1, true, false, true, true},
        {"temperature's smallest code", full(10, 12, 90, -64, 50, 1000), 1, true, false, true, true},
        {"humidity over 100 %", full(10, 12, 90, 10, 102, 1000), 1, true, true, false, true},
        {"pressure's largest code", full(10, 12, 90, 10, 50, 6983.5), 1, true, true, true, false},
        {"not a number", full(10, 12, 90, nan, nan, 1000), 2, true, false, false, true},
        {"edges kept", full(0, 0, 0, -60, 100, 300), 0, true, true, true, true},
    };
    for (const PlausibilityCase& c : cases) {
        SCOPED_TRACE(c.what);
        Sample s = c.sample;
        EXPECT_EQ(withholdImplausible(s), c.withheld);
        EXPECT_EQ(s.wind_speed_kmh.has_value(), c.windKept);
        EXPECT_EQ(s.wind_gust_kmh.has_value(), c.windKept);
        EXPECT_EQ(s.wind_dir_deg.has_value(), c.windKept);
        EXPECT_EQ(s.temp_c.has_value(), c.tempKept);
        EXPECT_EQ(s.humidity_pct.has_value(), c.humidityKept);
        EXPECT_EQ(s.pressure_hpa.has_value(), c.pressureKept);
    }
}

TEST(Aggregate, MeanSpeedLargestGustVectorDirectionLatestValues)
{
    std::vector<Sample> samples{windSample(1000, 350, 10, 14), windSample(2000, 10, 20, 22),
                                windSample(3000, 10, 30, 0)};
    samples[0].temp_c = 5;
    samples[0].pressure_hpa = 1000;
    samples[1].temp_c = 6;
    samples[1].humidity_pct = 70;
    samples[2].wind_gust_kmh.reset(); // a frame without a gust: its speed counts as one
    const auto report = aggregate(samples, 60);
    ASSERT_TRUE(report);
    EXPECT_DOUBLE_EQ(*report->wind_avg_kmh, 20);
    EXPECT_DOUBLE_EQ(*report->wind_max_kmh, 30); // a speed above every gust
    EXPECT_DOUBLE_EQ(*report->wind_min_kmh, 10);
    // Around north, not the arithmetic mean (123°): the vectors pull to 10° side.
    EXPECT_GT(*report->wind_dir_deg, 0);
    EXPECT_LT(*report->wind_dir_deg, 10);
    EXPECT_EQ(*report->temp_c, 6);          // the latest
    EXPECT_EQ(*report->humidity_pct, 70);   // the latest that had one
    EXPECT_EQ(*report->pressure_hpa, 1000); // only the first had one
    EXPECT_EQ(report->measured, 3000);      // the last frame's time
    EXPECT_EQ(report->frames, 3);
    EXPECT_EQ(report->interval_s, 60);
}

TEST(Aggregate, DirectionsAcrossNorthAndCalm)
{
    // Opposite winds of equal speed cancel: no direction to send.
    EXPECT_FALSE(aggregate({windSample(1, 90, 10, 10), windSample(2, 270, 10, 10)}, 60)->wind_dir_deg);
    // Calm frames still have a direction (unit vectors).
    const auto calm = aggregate({windSample(1, 355, 0, 0), windSample(2, 15, 0, 0)}, 60);
    EXPECT_NEAR(*calm->wind_dir_deg, 5, 1e-9);
    EXPECT_NEAR(*aggregate({windSample(1, 270, 10, 10), windSample(2, 300, 10, 10)}, 60)->wind_dir_deg, 285,
                1e-9);
    EXPECT_FALSE(aggregate({}, 60));
    EXPECT_FALSE(aggregate({Sample{}}, 60)); // nothing in it
}

TEST(Aggregate, FromADecodedServiceFrame)
{
    // The protocol's test vector: −3.5 °C, 225° at 12.4 km/h, gusts 40, 82 %, 1013.2 hPa.
    fanet::Service frame;
    frame.temp_c = -3.5;
    frame.wind_heading_deg = 225;
    frame.wind_speed_kmh = 12.4;
    frame.wind_gust_kmh = 40;
    frame.humidity_pct = 82;
    frame.pressure_hpa = 1013.2;
    Sample s = sampleFromService(frame, 5000);
    EXPECT_EQ(withholdImplausible(s), 0);
    const auto report = aggregate({s}, 60);
    EXPECT_NEAR(*report->wind_dir_deg, 225, 1e-9);
    EXPECT_EQ(*report->wind_max_kmh, 40);
    EXPECT_EQ(report->measured, 5000);
}

} // namespace
} // namespace tarvo::weather
