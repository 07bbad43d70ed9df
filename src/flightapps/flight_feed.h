#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "flightapps/burst.h"
#include "flightapps/gdl90.h"
#include "flightapps/own_position.h"
#include "flightapps/targets.h"
#include "record/record.h"
#include "traffic/traffic_state.h"

namespace tarvo::flightapps {

// Where the feed's bytes go; an output left empty is not made.
struct FlightFeedOutputs {
    // A second's NMEA sentences, and how many.
    std::function<void(std::shared_ptr<const std::string>, std::size_t)> nmea;
    // One received "#FNF" line with its LF.
    std::function<void(std::shared_ptr<const std::string>, std::size_t)> fanetLines;
    // A second's GDL90 datagrams.
    std::function<void(const std::vector<gdl90::Bytes>&)> gdl90;
};

struct FlightFeedOptions {
    TargetOptions targets;
    record::TimeMs periodMs = 1000;
    // The source has no backlog; otherwise nothing is sent until it has
    // caught up, and nothing heard before.
    bool caughtUp = true;
    Gdl90Identity identity;
};

// The flight apps' outlet of a run: reads the run's one traffic state once a
// second and sends what the apps are to show; passes each received frame's
// line on as it comes. Lives on the receive loop and never waits: the
// outputs queue what they are given.
class FlightFeed final : public record::RecordConsumer {
  public:
    // `state` is fed before this consumer and outlives it.
    FlightFeed(const traffic::TrafficState& state, FlightFeedOutputs outputs, FlightFeedOptions options = {});

    // The own position from now on (a station's, or the GPS's newest);
    // nullopt while a GPS has no fix.
    void setOwnPosition(std::optional<OwnPosition> own);

    void consume(const record::Record& record) override;
    void tick(record::TimeMs now) override;
    void caughtUp() override;

  private:
    const traffic::TrafficState& state_;
    FlightFeedOutputs outputs_;
    FlightFeedOptions options_;
    std::optional<OwnPosition> own_;
    bool caughtUp_;
    record::TimeMs latest_ = 0; // records' and ticks' times
    std::optional<record::TimeMs> lastBurst_;
};

} // namespace tarvo::flightapps
