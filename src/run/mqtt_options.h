#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "record/record.h"
#include "site/station.h"

namespace tarvo::run {

// The MQTT options: publishing on every live source, subscribing on merge.
// Declared in every build; the Windows build, which has no MQTT client,
// refuses them when the command runs (mqtt_live_win32.cpp).
struct MqttOptions {
    std::string url;                   // --mqtt
    std::string caFile;                // --mqtt-ca
    std::string credentialsFile;       // --mqtt-credentials
    std::string stationId;             // --station-id; empty: the host name
    std::size_t queue = 10000;         // --mqtt-queue: records waiting for the broker
    std::vector<int> timingMs;         // hidden, for tests: reconnect first, reconnect max, status interval
    std::vector<std::string> stations; // merge --stations: empty, every station

    bool requested() const
    {
        return !url.empty() || !caFile.empty() || !credentialsFile.empty() || !stationId.empty();
    }
};

// What the Windows build says to any MQTT option and to merge.
inline constexpr const char* mqttUnavailable =
    "MQTT needs the Linux or macOS build of tarvo-cli; this Windows build has no MQTT client";

// What is wrong with an option's value, for CLI11's checks; empty when
// nothing is. In the Windows build every MQTT option is wrong.
std::string checkMqttAvailable(const std::string& value);
std::string checkBrokerUrl(const std::string& url);
std::string checkStationId(const std::string& id);

// A publisher of every record to the broker, started; nullptr with `error`
// when an option is wrong or this build has no MQTT. Its status carries the
// system's time, whatever time the records have (a replay's are past).
std::unique_ptr<record::RecordConsumer> makeMqttPublisher(const MqttOptions& options,
                                                          const std::optional<record::Station>& position,
                                                          std::string& error);

struct LiveOptions;

// tarvo-cli merge: the stations' records from the broker as one stream to
// every live output. The exit status; the Windows build refuses (2).
int runMerge(const MqttOptions& mqtt, const LiveOptions& live);

} // namespace tarvo::run
