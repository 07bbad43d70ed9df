#pragma once

#include <cstdint>
#include <random>

namespace tarvo::net {

struct BackoffSettings {
    int firstMs = 5000;   // the pause after the first failure, doubled after each further one
    int maxMs = 300000;   // up to this
    double jitter = 0.25; // up to this share of a pause is taken off at random; 0: exact pauses
};

// The pauses between attempts to reach a far end. Many stations cut off by
// the same outage would otherwise retry in step for ever; the jitter spreads
// them. A pause is never longer than the max, nor shorter than the first.
class Backoff {
  public:
    explicit Backoff(BackoffSettings settings, std::uint32_t seed = std::random_device{}());

    // The pause before the next attempt, in ms.
    int next();
    // The far end took the last attempt: the next pause is the first again.
    void reset();

  private:
    const BackoffSettings settings_;
    int nominalMs_;
    std::mt19937 random_;
};

} // namespace tarvo::net
