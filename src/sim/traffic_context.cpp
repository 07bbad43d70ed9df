#include "sim/traffic_context.h"

#include <numbers>

#include "sim/stable_math.h"

namespace tarvo::sim {

double windFromDegrees(const Wind& wind)
{
    // The wind blows towards (east, north); it comes from the opposite side.
    const double towards = stableAtan2(wind.east, wind.north) * 180.0 / std::numbers::pi;
    return towards < 180.0 ? towards + 180.0 : towards - 180.0;
}

double windKmh(const Wind& wind)
{
    return stableHypot(wind.east, wind.north) * 3.6;
}

std::uint16_t randomDeviceId(Random& random)
{
    return static_cast<std::uint16_t>(1 + random.below(0xFFFE));
}

} // namespace tarvo::sim
