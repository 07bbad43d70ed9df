#include "run/exit_status.h"
#include "run/mqtt_options.h"
#include "run/report_error.h"

namespace tarvo::run {

std::string checkMqttAvailable(const std::string&)
{
    return mqttUnavailable;
}

std::string checkBrokerUrl(const std::string&)
{
    return mqttUnavailable;
}

std::string checkStationId(const std::string&)
{
    return mqttUnavailable;
}

// Debian has no mingw build of libmosquitto: this build has no MQTT client.
std::unique_ptr<record::RecordConsumer>
makeMqttPublisher(const MqttOptions&, const std::optional<record::Station>&, std::string& error)
{
    error = mqttUnavailable;
    return nullptr;
}

int runMerge(const MqttOptions&, const LiveOptions&)
{
    reportError(std::string("merge: ") + mqttUnavailable);
    return exitUsage;
}

} // namespace tarvo::run
