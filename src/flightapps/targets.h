#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fanet/protocol.h"
#include "flightapps/own_position.h"
#include "record/record.h"
#include "traffic/traffic_state.h"

// The aircraft a flight app is shown, read from the run's one traffic state:
// each carried forward from its last frame along its track, speed and climb,
// for a bounded time, and placed relative to the own position.
namespace tarvo::flightapps {

struct TargetOptions {
    // After this long without a position a target is dropped. FANET senders
    // send every few seconds; one lost frame must not make a target blink.
    record::TimeMs carryMs = 15'000;
    // Positions heard before this time are not shown: a source that was
    // catching up when the feed started must not put the past on the air.
    record::TimeMs notBefore = 0;
};

struct Target {
    fanet::Address address;
    std::uint32_t id = 0; // the address as 24 bits: manufacturer, device
    fanet::AircraftType aircraft = fanet::AircraftType::Other;
    std::string name;         // raw bytes, as received
    fanet::Position position; // carried forward to `now`
    double alt_m = 0;         // above sea level, carried forward
    double speed_ms = 0;
    double climb_ms = 0;
    double track_deg = 0;
    bool extrapolated = false; // `now` is after its frame
    double north_m = 0;        // from the own position
    double east_m = 0;
    std::optional<double> up_m; // with the own position's altitude
};

// Where a point lies north and east of another, in metres: flat-earth
// (equirectangular) about the first, well within a metre at 32 km.
struct Offset {
    double north_m = 0;
    double east_m = 0;
};
Offset offsetBetween(const fanet::Position& from, const fanet::Position& to);
// The point `distance_m` from `from` along `track_deg`.
fanet::Position moved(const fanet::Position& from, double track_deg, double distance_m);

// Every aircraft with a position not older than the carry limit at `now`,
// within range of `own`, nearest first.
std::vector<Target> targetsAt(const traffic::TrafficState& state, const OwnPosition& own, record::TimeMs now,
                              const TargetOptions& options = {});

} // namespace tarvo::flightapps
