/*
 * Checks the simulator's sine, cosine, atan2 and hypot against the standard library over 200000
 * random inputs from a fixed-seed Random, each within a fixed tolerance. It then checks exact
 * results on axes and diagonals, and that infinity gives NaN.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "sim/random.h"
#include "sim/stable_math.h"

namespace tarvo::sim {
namespace {

// The simulator's own trigonometry agrees with the C library's to far below
// anything a frame carries, over every angle and quadrant it meets.
TEST(StableMath, AgreesWithTheLibraryEverywhere)
{
    Random random(99);
    for (int i = 0; i < 200000; ++i) {
        // Angles of up to ±2000 radians cover hundreds of periods.
        const double x = random.between(-2000.0, 2000.0);
        ASSERT_NEAR(stableSin(x), std::sin(x), 1e-13) << x;
        ASSERT_NEAR(stableCos(x), std::cos(x), 1e-13) << x;
        const double east = random.between(-50, 50);
        const double north = random.between(-50, 50);
        ASSERT_NEAR(stableAtan2(east, north), std::atan2(east, north), 1e-14) << east << " " << north;
        ASSERT_NEAR(stableHypot(east, north), std::hypot(east, north), 1e-12);
    }
    const double pi = std::numbers::pi;
    struct Case {
        double y, x, angle;
    };
    // Each case is {y, x, angle}. A tiny positive y with negative x must give pi, not -pi, and (0,
    // 0) must give 0.
    const Case axes[] = {{0, 1, 0},      {1, 0, pi / 2},        {0, -1, pi},      {-1, 0, -pi / 2},
                         {1, 1, pi / 4}, {-1, -1, -3 * pi / 4}, {1e-300, -1, pi}, {0, 0, 0}};
    for (const Case& c : axes)
        EXPECT_NEAR(stableAtan2(c.y, c.x), c.angle, 1e-15) << c.y << " " << c.x;
    EXPECT_NEAR(stableSin(pi / 2), 1.0, 1e-16);
    EXPECT_NEAR(stableCos(pi), -1.0, 1e-16);
    EXPECT_TRUE(std::isnan(stableSin(std::numeric_limits<double>::infinity())));
}

} // namespace
} // namespace tarvo::sim
