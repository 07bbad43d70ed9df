#pragma once

#include <cstddef>
#include <cstdint>

namespace tarvo::sim {

// SplitMix64: small, fast, and the same sequence on every platform and
// standard library (std::*_distribution is not), so a seed always replays
// the same traffic.
class Random {
  public:
    explicit Random(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next()
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }

    // Uniform in [0, 1), 53 bits.
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    // Uniform in [low, high).
    double between(double low, double high) { return low + (high - low) * unit(); }
    // Uniform in 0 .. n-1; 0 when n is 0.
    std::uint64_t below(std::uint64_t n) { return n == 0 ? 0 : next() % n; }
    // The same as an index into something of n elements (below n, so it
    // fits a size_t on 32-bit targets too).
    std::size_t index(std::size_t n) { return static_cast<std::size_t>(below(n)); }
    // True with probability p.
    bool chance(double p) { return unit() < p; }

  private:
    std::uint64_t state_;
};

} // namespace tarvo::sim
