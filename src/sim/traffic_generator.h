#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "fanet/encode.h"
#include "sim/flight_model.h"
#include "sim/ground_traffic.h"
#include "sim/random.h"
#include "sim/station_traffic.h"

namespace tarvo::sim {

// How a pilot's device reports: the tracking form, thermals, and its
// hardware info.
struct DeviceHabits {
    enum class Tracking { Plain, TurnRate, TurnRateAndQne };
    enum class Hardware { Legacy, Current }; // frame type 8 or 10
    Tracking tracking = Tracking::Plain;
    bool reportsThermals = false;
    Hardware hardware = Hardware::Current;
    bool withUptime = false;
    std::uint32_t icao = 0; // 0: none
    fanet::BuildDate build;
};

// One line a receiver sends, its LF included.
struct TrafficLine {
    std::string bytes;
    // A frame line (or, with noise, a damaged one); --count counts these.
    // Receiver status lines are not frames.
    bool frame = false;
};

// What the simulated receiver answers to the enable command.
inline constexpr std::string_view enableAnswer = "#DGR OK\n";

// The traffic a FANET receiver near a busy take-off would hear, as lines:
// - tracking of a handful of aircraft of every kind with the altitude,
//   speed, climb and heading of their flight (two devices add the turn rate
//   now and then, one of them the QNE offset too), each one's name, an
//   occasional message, thermals where the soaring pilots circle, and each
//   device's hardware info every 10 minutes (old and new form);
// - ground tracking of pilots who have landed, of people walking and
//   driving, calls for a ride and a distress call (see GroundTraffic);
// - weather stations, a gateway, landmarks and the signal strength the
//   gateway measured (see StationTraffic);
// - messages from one pilot to another and their acknowledgements, as a
//   module in promiscuous mode reports frames addressed to other stations;
// - the receiver's own status lines.
// The same seed gives the same lines, byte for byte, on every platform.
//
// With noise, damaged input is mixed in: overlong lines, NULs, CRs and CR LF
// endings, lower-case prefixes, wrong lengths, non-hex digits, bytes before
// the '#'.
class TrafficGenerator {
  public:
    TrafficGenerator(std::uint64_t seed, bool noise);

    TrafficLine next();

    // Simulated seconds so far; one second yields about seven frame lines.
    std::uint64_t secondsSimulated() const { return second_; }

  private:
    struct Pilot {
        FlightModel flight;
        fanet::FrameFields fields;
        std::string name;
        DeviceHabits device;
        std::uint8_t deviceType = 0; // as its hardware info says
        int secondsToName = 0;
        std::uint64_t hardwareSecond = 0; // second % 600 at which it sends hardware info
        double uptimeAtStart = 0;         // seconds
    };

    // Two pilots talking: a message to one of them with an acknowledgement
    // asked for, and its acknowledgement a second later, both overheard.
    struct Exchange {
        std::uint64_t second = 0; // of the message
        std::size_t from = 0;
        std::size_t to = 0;
        std::string text;
    };

    void simulateSecond();
    void pilotSecond(std::size_t index, const SecondContext& context);
    void exchangeSecond(std::size_t first);
    void planExchange(std::uint64_t after);
    void sendHardwareInfo(const Pilot& pilot, const SecondContext& context);
    void addFrame(const fanet::FrameFields& fields, std::uint8_t type,
                  const std::vector<std::uint8_t>& payload);
    void add(std::string bytes, bool frame);

    Random random_;
    bool noise_;
    Site site_;
    Wind wind_;
    std::vector<Pilot> pilots_;
    GroundTraffic ground_;
    StationTraffic stations_;
    FrameSink sink_;
    std::deque<TrafficLine> pending_;
    std::uint64_t second_ = 0;
    // The exchanges draw from a stream of their own, so that the rest of a
    // seed's traffic is the same with them as it was before them.
    Random exchangeRandom_;
    Exchange exchange_;
};

} // namespace tarvo::sim
