#include "record/pipeline.h"
#include "run/outlets.h"
#include "traffic/traffic_state.h"

namespace tarvo::run {

namespace {

// The state of the air that the table and the map show, one for both: what
// one changes (a help call acknowledged) the other shows.
class TrafficOutlet final : public Outlet {
  public:
    explicit TrafficOutlet(RunParts& parts) : state_(optionsOf(parts.options))
    {
        parts.pipeline.add(state_);
        parts.traffic = &state_;
    }

  private:
    static traffic::Options optionsOf(const LiveOptions& options)
    {
        traffic::Options out;
        out.station = options.station;
        out.aircraftTtlMs = static_cast<record::TimeMs>(options.aircraftTtlMin * 60'000);
        out.stationTtlMs = static_cast<record::TimeMs>(options.stationTtlMin * 60'000);
        return out;
    }

    traffic::TrafficState state_;
};

} // namespace

std::unique_ptr<Outlet> makeTrafficOutlet(RunParts& parts, OutletError&)
{
    return std::make_unique<TrafficOutlet>(parts);
}

} // namespace tarvo::run
