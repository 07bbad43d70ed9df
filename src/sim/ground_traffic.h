#pragma once

#include <cstdint>
#include <string>

#include "sim/traffic_context.h"

namespace tarvo::sim {

// People on the ground near the site, as ground tracking frames (type 7): a
// pilot walking up to take-off, the retrieve van driving the valley road, now
// and then a pilot who landed out and needs a ride, and, rarely, a distress
// call. The first need-a-ride comes within the first three simulated
// minutes and the first distress call within the first six, so every demo
// and test sees one; later ones come every 20..40 and 50..80 minutes.
class GroundTraffic {
  public:
    explicit GroundTraffic(Random& random);

    void simulateSecond(const SecondContext& context);

  private:
    struct Walker {
        fanet::FrameFields fields;
        double progress = 0; // metres along the path
    };
    struct Van {
        fanet::FrameFields fields;
        std::size_t leg = 0; // heading for waypoint leg + 1
        LocalPoint position;
        int secondsParked = 0;
    };
    // A need-a-ride or distress episode: one device sending one state from
    // one place for a while.
    struct Episode {
        fanet::FrameFields fields;
        LocalPoint position;
        std::uint64_t start = 0;
        std::uint64_t end = 0;
        fanet::GroundState state = fanet::GroundState::Other;
        int interval = 0; // seconds between frames
        std::string message;
    };

    void walk(const SecondContext& context);
    void drive(const SecondContext& context);
    void play(Episode& episode, const SecondContext& context);
    void nextRide(std::uint64_t after, Random& random);
    void nextDistress(std::uint64_t after, Random& random);

    Walker walker_;
    Van van_;
    Episode ride_;
    Episode distress_;
};

} // namespace tarvo::sim
