#include <cmath>
#include <string>

#include "health/station_status.h"
#include "net/address.h"
#include "ogn/uplink.h"
#include "record/pipeline.h"
#include "run/outlets.h"
#include "run/report_error.h"

namespace tarvo::run {

namespace {

// From the network thread too.
void logToStderr(std::string_view text)
{
    reportError("ogn: " + std::string(text));
}

std::unique_ptr<ogn::Uplink> makeOgnUplink(const LiveOptions& options, const record::Clock& clock)
{
    ogn::UplinkSettings settings;
    settings.callsign = options.ognCallsign;
    settings.station = options.station.value_or(record::Station{});
    settings.version = TARVO_VERSION;
    if (options.aprsServer) {
        settings.host = options.aprsServer->host;
        settings.port = options.aprsServer->port;
    }
    settings.positionIntervalMs = static_cast<record::TimeMs>(std::llround(options.ognIntervalS * 1000));
    if (options.ognTimingMs.size() == 4) {
        settings.reconnectFirstMs = options.ognTimingMs[0];
        settings.reconnectMaxMs = options.ognTimingMs[1];
        settings.silenceMs = options.ognTimingMs[2];
        settings.beaconMs = options.ognTimingMs[3];
        settings.reconnectJitter = 0; // the tests that set these count the pauses
    }
    auto uplink = std::make_unique<ogn::Uplink>(std::move(settings), clock, logToStderr, options.ognVerbose);
    uplink->start();
    return uplink;
}

// --ogn CALLSIGN: positions to the Open Glider Network, on a thread of its
// own; nothing stale for the live network, so a backlog is not sent.
class OgnOutlet final : public Outlet {
  public:
    explicit OgnOutlet(RunParts& parts)
        : options_(parts.options), uplink_(makeOgnUplink(parts.options, parts.pipeline.clock())),
          gate_(std::make_unique<record::AfterCatchUp>(*uplink_, parts.start == Start::Live))
    {
        parts.pipeline.add(*gate_);
    }

    void stop() override
    {
        gate_.reset();
        uplink_.reset(); // sends what is queued, for a moment
    }
    void report(health::StationStatus& out) const override
    {
        if (!uplink_) return;
        const ogn::UplinkCounts counts = uplink_->counts();
        health::StationStatus::Uplink u;
        u.state = std::string(ogn::connectionStateName(counts.state));
        u.frames = counts.frames;
        u.queued = counts.queued;
        u.sent = counts.sent;
        u.dropped = counts.dropped;
        u.filtered = counts.filtered;
        u.rateLimited = counts.rateLimited;
        u.connects = counts.connects;
        out.uplink = u;
    }
    void describe(StartLine& line) const override
    {
        line.uplinks.push_back("OGN as " + options_.ognCallsign + " to " +
                               (options_.aprsServer
                                    ? net::formatAddress(options_.aprsServer->host, options_.aprsServer->port)
                                    : std::string("the OGN's servers")));
    }

  private:
    const LiveOptions& options_;
    std::unique_ptr<ogn::Uplink> uplink_;
    std::unique_ptr<record::AfterCatchUp> gate_;
};

} // namespace

std::unique_ptr<Outlet> makeOgnOutlet(RunParts& parts, OutletError&)
{
    return std::make_unique<OgnOutlet>(parts);
}

} // namespace tarvo::run
