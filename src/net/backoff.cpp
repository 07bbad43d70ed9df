#include "net/backoff.h"

#include <algorithm>
#include <cmath>

namespace tarvo::net {

Backoff::Backoff(BackoffSettings settings, std::uint32_t seed)
    : settings_(settings), nominalMs_(settings.firstMs), random_(seed)
{
}

int Backoff::next()
{
    const int nominal = nominalMs_;
    const int max = settings_.maxMs;
    nominalMs_ = nominal > max / 2 ? max : nominal * 2;
    const double jitter = std::clamp(settings_.jitter, 0.0, 1.0);
    if (jitter == 0) return nominal;
    const double off = std::uniform_real_distribution<double>(0.0, jitter)(random_) * nominal;
    const int floor = std::min(settings_.firstMs, nominal);
    return std::max(floor, static_cast<int>(std::lround(nominal - off)));
}

void Backoff::reset()
{
    nominalMs_ = settings_.firstMs;
}

} // namespace tarvo::net
