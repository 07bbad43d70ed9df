#include "run/ogn_uplink.h"

#include <cmath>
#include <string>

#include "ogn/uplink.h"
#include "run/exit_status.h"
#include "run/report_error.h"

namespace tarvo::run {

namespace {

// From the network thread too.
void logToStderr(std::string_view text)
{
    reportError("ogn: " + std::string(text));
}

} // namespace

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
    }
    auto uplink = std::make_unique<ogn::Uplink>(std::move(settings), clock, logToStderr, options.ognVerbose);
    uplink->start();
    return uplink;
}

} // namespace tarvo::run
