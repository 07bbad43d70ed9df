#include <gtest/gtest.h>

#include "display/number_format.h"

namespace tarvo {
namespace {

struct FixedCase {
    double value;
    int width;
    int precision;
    const char* expected;
};

TEST(FormatFixed, RoundsExactHalvesAwayFromZeroAndKeepsTheSignOfZero)
{
    const FixedCase cases[] = {
        {430.25, 6, 1, " 430.3"}, // exact half: the C library of glibc says 430.2
        {431.25, 6, 1, " 431.3"},
        {430.75, 6, 1, " 430.8"},
        {-0.25, 4, 1, "-0.3"},
        {2.5, 1, 0, "3"},
        {-2.5, 1, 0, "-3"},
        {0.5, 1, 0, "1"},
        {0.35, 4, 1, " 0.3"}, // 0.35 is a little below .35 in binary: no half
        {0.45, 4, 1, " 0.5"}, // and 0.45 a little above
        {47.0, 9, 4, "  47.0000"},
        {-33.5, 9, 4, " -33.5000"},
        {-180.00150205, 9, 4, "-180.0015"},
        {-1.0 / 93206.0, 9, 4, "  -0.0000"}, // negative, shown as zero: keeps its sign
        {-0.0, 6, 4, "-0.0000"},
        {0.0, 9, 4, "   0.0000"},
        {9.99995, 1, 4, "10.0000"}, // carry through every digit (binary value above the half)
        {99.96, 4, 1, "100.0"},     // wider than the field: nothing is cut
        {1e20, 1, 1, "100000000000000000000.0"},
        {430.04998779296875, 6, 1, " 430.0"},
        {127.0, 5, 1, "127.0"},
    };
    for (const FixedCase& c : cases)
        EXPECT_EQ(display::formatFixed(c.value, c.width, c.precision), c.expected)
            << c.value << " as %" << c.width << "." << c.precision << "f";
}

TEST(FormatFixed, QuarterHectopascalPressuresRoundUpOnTheHalf)
{
    // Raw pressures in steps of 25 are .00, .25, .50 or .75 hPa, exact in
    // single precision: every .25 and .75 is a half and goes up.
    for (unsigned raw = 0; raw <= 0xFFFF; raw += 25) {
        const float pressure = static_cast<float>(raw / 100.0 + 430.0);
        const unsigned whole = 430 + raw / 100;
        static constexpr unsigned tenthFor[] = {0, 3, 5, 8}; // .00 .25 .50 .75
        const unsigned tenth = tenthFor[(raw % 100) / 25];
        std::string expected = std::to_string(whole) + "." + std::to_string(tenth);
        if (expected.size() < 6) expected.insert(0, 6 - expected.size(), ' ');
        EXPECT_EQ(display::formatFixed(pressure, 6, 1), expected) << raw;
    }
}

TEST(FormatInteger, PadsToWidth)
{
    EXPECT_EQ(display::formatInteger(88, 4), "  88");
    EXPECT_EQ(display::formatInteger(0, 4), "   0");
    EXPECT_EQ(display::formatInteger(-5, 4), "  -5");
    EXPECT_EQ(display::formatInteger(5610, 4), "5610");
    EXPECT_EQ(display::formatInteger(56100, 4), "56100");
}

} // namespace
} // namespace tarvo
