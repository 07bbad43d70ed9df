#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "utc/iso_time.h"

namespace tarvo::record {
namespace {

// Times checked against Python's datetime, across leap days, 1970 and the
// edges of four-digit years.
struct TimeCase {
    TimeMs ms;
    const char* text;
};
constexpr TimeCase knownTimes[] = {
    {0, "1970-01-01T00:00:00.000Z"},
    {-1, "1969-12-31T23:59:59.999Z"},
    {1709251199999, "2024-02-29T23:59:59.999Z"},
    {951782400000, "2000-02-29T00:00:00.000Z"},
    {-2203891200000, "1900-03-01T00:00:00.000Z"},
    {-310476303211, "1960-02-29T12:34:56.789Z"},
    {1797177243123, "2026-12-13T15:54:03.123Z"},
    {253402300799999, "9999-12-31T23:59:59.999Z"},
    {-62135596800000, "0001-01-01T00:00:00.000Z"},
};

TEST(IsoTime, FormatsAndParsesKnownTimes)
{
    for (const TimeCase& c : knownTimes) {
        EXPECT_EQ(formatIsoTime(c.ms), c.text);
        char chars[24];
        formatIsoTime(c.ms, chars);
        EXPECT_EQ(std::string(chars, sizeof chars), c.text);
        EXPECT_EQ(parseIsoTime(c.text), c.ms) << c.text;
    }
}

TEST(IsoTime, RoundTripsEveryFewHoursAcrossCenturies)
{
    // A step that is no divisor of a day, so the time of day wanders too.
    for (TimeMs t = -2'300'000'000'000; t < 4'200'000'000'000; t += 9'876'543'211)
        ASSERT_EQ(parseIsoTime(formatIsoTime(t)), t) << formatIsoTime(t);
}

TEST(IsoTime, ParsesOtherFractionsAndTheZeroOffset)
{
    EXPECT_EQ(parseIsoTime("1970-01-01T00:00:01Z"), 1000);
    EXPECT_EQ(parseIsoTime("1970-01-01T00:00:01.5Z"), 1500);
    EXPECT_EQ(parseIsoTime("1970-01-01T00:00:01.123456789Z"), 1123);
    EXPECT_EQ(parseIsoTime("1970-01-01T00:00:01.250+00:00"), 1250);
}

TEST(IsoTime, RefusesWhatIsNotAUtcTime)
{
    for (const char* text :
         {"", "2026-12-13", "2026-12-13T15:54:03", "2026-12-13 15:54:03Z", "2026-12-13T15:54:03+01:00",
          "2026-12-13T15:54:03.Z", "2026-12-13T15:54:03.1234567890Z", "2023-02-29T00:00:00Z",
          "1900-02-29T00:00:00Z", "2026-04-31T00:00:00Z", "2026-13-01T00:00:00Z", "2026-12-13T24:00:00Z",
          "2026-12-13T15:60:00Z", "2026-12-13T15:54:03Zjunk", "2026-1x-13T15:54:03Z"})
        EXPECT_EQ(parseIsoTime(text), std::nullopt) << text;
}

} // namespace
} // namespace tarvo::record
