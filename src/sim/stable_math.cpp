#include "sim/stable_math.h"

#include <cmath>
#include <numbers>

namespace tarvo::sim {
namespace {

constexpr double pi = std::numbers::pi;
// pi / 2 in two parts, the first with its low bits zero, so k * halfPiHigh
// is exact for the k a simulation meets and the reduction keeps its bits.
constexpr double halfPiHigh = 1.57079632673412561417e+00;
constexpr double halfPiLow = 6.07710050650619224932e-11;

// Taylor series on [-pi/4, pi/4], Horner form.
double sinKernel(double x)
{
    const double x2 = x * x;
    double sum = -1.0 / 1307674368000.0; // -1/15!
    sum = sum * x2 + 1.0 / 6227020800.0;
    sum = sum * x2 - 1.0 / 39916800.0;
    sum = sum * x2 + 1.0 / 362880.0;
    sum = sum * x2 - 1.0 / 5040.0;
    sum = sum * x2 + 1.0 / 120.0;
    sum = sum * x2 - 1.0 / 6.0;
    return x + x * x2 * sum;
}

double cosKernel(double x)
{
    const double x2 = x * x;
    double sum = 1.0 / 20922789888000.0; // 1/16!
    sum = sum * x2 - 1.0 / 87178291200.0;
    sum = sum * x2 + 1.0 / 479001600.0;
    sum = sum * x2 - 1.0 / 3628800.0;
    sum = sum * x2 + 1.0 / 40320.0;
    sum = sum * x2 - 1.0 / 720.0;
    sum = sum * x2 + 1.0 / 24.0;
    sum = sum * x2 - 0.5;
    return 1.0 + x2 * sum;
}

// sin (quadrant 0) or cos (quadrant 1) of x, via x = k * pi/2 + r.
double sinOrCos(double x, int shift)
{
    if (!std::isfinite(x)) return std::nan("");
    const double k = std::nearbyint(x / (pi / 2));
    const double r = (x - k * halfPiHigh) - k * halfPiLow;
    const long long quadrant = (static_cast<long long>(std::fmod(k, 4.0)) + 4 + shift) % 4;
    switch (quadrant) {
    case 0:
        return sinKernel(r);
    case 1:
        return cosKernel(r);
    case 2:
        return -sinKernel(r);
    default:
        return -cosKernel(r);
    }
}

// atan on [0, 1]: two halvings, atan(t) = 2 atan(t / (1 + sqrt(1 + t^2))),
// bring t below 0.2, where the series converges fast.
double atanUnit(double t)
{
    for (int i = 0; i < 2; ++i)
        t = t / (1.0 + std::sqrt(1.0 + t * t));
    const double t2 = t * t;
    double sum = 0;
    for (int n = 25; n >= 3; n -= 2)
        sum = sum * t2 + ((n / 2) % 2 == 0 ? 1.0 : -1.0) / n;
    return 4.0 * (t + t * t2 * sum);
}

} // namespace

double stableSin(double radians)
{
    return sinOrCos(radians, 0);
}

double stableCos(double radians)
{
    return sinOrCos(radians, 1);
}

double stableAtan2(double y, double x)
{
    if (std::isnan(x) || std::isnan(y)) return std::nan("");
    if (x == 0 && y == 0) return 0;
    const double ax = std::fabs(x);
    const double ay = std::fabs(y);
    // Angle of (ax, ay) in [0, pi/2].
    double angle = ay <= ax ? atanUnit(ay / ax) : pi / 2 - atanUnit(ax / ay);
    if (x < 0) angle = pi - angle;
    return y < 0 ? -angle : angle;
}

double stableHypot(double x, double y)
{
    return std::sqrt(x * x + y * y);
}

} // namespace tarvo::sim
