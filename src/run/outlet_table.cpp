#include "run/outlets.h"

namespace tarvo::run {

const OutletTable& outletTable()
{
    using O = const LiveOptions&;
    static const OutletTable table = {
        // The journal first: each record is on disk before anything slower sees it.
        {"journal", "--journal", stopOrder::files, [](O o) { return !o.journalPath.empty(); },
         makeJournalOutlet},
        {"daily journal", "--journal-dir --keep-days", stopOrder::files,
         [](O o) { return !o.journalDir.empty(); }, makeDailyJournalOutlet},
        {"store", "--store --store-keep-days --store-max-mb", stopOrder::files,
         [](O o) { return !o.storePath.empty(); }, makeStoreOutlet},
        {"JSON Lines", "--format json", stopOrder::files, [](O o) { return o.format == "json"; },
         makeJsonOutlet},
        {"display lines", "--format text --bytes", stopOrder::files,
         [](O o) { return o.format == "text" && !o.table; }, makeTextOutlet},
        // Fed before the views, so that each tick they show the state aged to that tick.
        {"traffic state", "--station --aircraft-ttl --station-ttl", stopOrder::files,
         [](O o) { return o.table || o.http.has_value() || o.nmea || o.fanetLines || o.gdl90; },
         makeTrafficOutlet},
        {"table", "--table", stopOrder::views, [](O o) { return o.table; }, makeTableOutlet},
        {"map", "--http --http-host", stopOrder::views, [](O o) { return o.http.has_value(); },
         makeMapOutlet},
        {"status", "--http --status-file", stopOrder::views,
         [](O o) { return o.http.has_value() || !o.statusFile.empty(); }, makeStatusOutlet},
        {"OGN uplink", "--ogn --aprs-server --ogn-interval --ogn-verbose --station", stopOrder::uplinks,
         [](O o) { return !o.ognCallsign.empty(); }, makeOgnOutlet},
        {"MQTT publisher", "--mqtt --mqtt-ca --mqtt-credentials --station-id --mqtt-queue --station",
         stopOrder::uplinks, [](O o) { return o.mqtt.requested(); }, makeMqttOutlet},
        {"flight apps", "--nmea --fanet-lines --gdl90 --gpsd --station", stopOrder::uplinks,
         [](O o) { return o.nmea || o.fanetLines || o.gdl90 || o.gpsd; }, makeFlightFeedOutlet},
        {"weather gateway", "--config's [weather] section", stopOrder::uplinks,
         [](O o) { return !o.weatherConfig.empty(); }, makeWeatherOutlet},
    };
    return table;
}

} // namespace tarvo::run
