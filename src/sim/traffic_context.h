#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "fanet/encode.h"
#include "sim/flight_model.h"
#include "sim/random.h"

namespace tarvo::sim {

// Takes one frame for the traffic: sender, frame type, payload.
using FrameSink =
    std::function<void(const fanet::FrameFields&, std::uint8_t, const std::vector<std::uint8_t>&)>;

// What every part of the simulated traffic sees in one simulated second.
struct SecondContext {
    std::uint64_t second = 0; // since the receiver was switched on
    const Site& site;
    Wind wind;
    double qnhHpa = 1013.25; // sea-level pressure of the hour
    Random& random;
    const FrameSink& emit;
};

// Wind as the direction it comes from, in degrees, and its speed in km/h.
double windFromDegrees(const Wind& wind);
double windKmh(const Wind& wind);

// A new device id: neither of the reserved 0x0000 and 0xFFFF.
std::uint16_t randomDeviceId(Random& random);

} // namespace tarvo::sim
