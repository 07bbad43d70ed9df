#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "fanet/protocol.h"
#include "record/record.h"
#include "site/station.h"

namespace tarvo::store {

// One position an aircraft sent: a tracking frame (type 1), or a ground
// tracking frame (type 7), which says by itself that the sender is on the
// ground.
struct Fix {
    record::TimeMs time = 0;
    fanet::Position position;
    int alt_m = 0;
    double speed_kmh = 0;
    double climb_ms = 0;
    std::optional<std::uint8_t> ground; // the ground state of a type 7 frame
};

// What tells flying from standing. Ground speed alone is not enough: a
// paraglider soaring into a strong wind can hang still over the ground, so
// the ground must last before it counts as a landing.
struct FlightRules {
    double airborneSpeed_kmh = 10;       // at or above: moving
    double airborneClimb_ms = 1.0;       // climbing or sinking at least this fast: moving
    record::TimeMs landedAfter = 60'000; // on the ground this long: landed
    record::TimeMs outOfRange = 900'000; // no fix for this long in the air: lost
    record::TimeMs shortestHop = 60'000; // a takeoff and landing closer than this were no flight
};

struct Flight {
    record::TimeMs takeoff = 0; // seen, or the first fix heard in the air
    record::TimeMs landing = 0; // seen, or the last fix heard in the air
    bool takeoffSeen = false;   // false: already flying when first heard
    bool landingSeen = false;   // false: last heard in the air (out of range, or still flying)
    std::size_t first = 0;      // the fixes of the flight: [first, last] of the input
    std::size_t last = 0;
    int maxAlt_m = 0;
    std::optional<double> farthest_km; // from the station, when it is known

    record::TimeMs duration() const { return landing - takeoff; }
};

// The flights in one aircraft's fixes, given in time order (a day of them,
// or any span). A takeoff is the first moving fix after one on the ground;
// a landing the first fix of a stay on the ground that lasts `landedAfter`,
// or that is the last one heard. Fixes heard in the air with nothing on the
// ground before them (first contact, or after a silence of `outOfRange`)
// start a flight whose takeoff was not seen; one whose aircraft falls silent
// in the air ends at its last fix, its landing not seen. Pure: the same
// fixes give the same flights, from the store or from journals.
std::vector<Flight> findFlights(std::span<const Fix> fixes, const std::optional<record::Station>& station,
                                const FlightRules& rules = {});

} // namespace tarvo::store
