#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "sim/flight_model.h"
#include "sim/random.h"

namespace tarvo::sim {

// One line a receiver sends, its LF included.
struct TrafficLine {
    std::string bytes;
    // A frame line (or, with noise, a damaged one); --count counts these.
    // Receiver status lines are not frames.
    bool frame = false;
};

// What the simulated receiver answers to the enable command.
inline constexpr std::string_view enableAnswer = "#DGP OK\n";

// The traffic a FANET receiver near a busy take-off would hear, as lines:
// tracking frames of a handful of aircraft of different types, each one's
// name now and then, an occasional message, a weather station's reports,
// ground tracking of pilots who have landed, and the receiver's own status
// lines. The same seed gives the same lines, byte for byte.
//
// With noise, damaged input is mixed in: overlong lines, NULs, CRs and CR LF
// endings, lower-case prefixes, wrong lengths, non-hex digits, bytes before
// the '#'.
class TrafficGenerator {
  public:
    TrafficGenerator(std::uint64_t seed, bool noise);

    TrafficLine next();

    // Simulated seconds so far; one second yields roughly ten lines.
    std::uint64_t secondsSimulated() const { return second_; }

  private:
    struct Pilot {
        FlightModel flight;
        FrameFields fields;
        std::string name;
        int secondsToName = 0;
    };

    void simulateSecond();
    void addFrame(const FrameFields& fields, std::uint8_t type, const std::vector<std::uint8_t>& payload);
    void addWeather();
    void add(std::string bytes, bool frame);

    Random random_;
    bool noise_;
    Site site_;
    Wind wind_;
    std::vector<Pilot> pilots_;
    FrameFields station_;
    std::deque<TrafficLine> pending_;
    std::uint64_t second_ = 0;
};

} // namespace tarvo::sim
