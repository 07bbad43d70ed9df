#include "record/pipeline.h"
#include "run/mqtt_options.h"
#include "run/outlets.h"

namespace tarvo::run {

namespace {

// --mqtt URL: every record and the station's status to a broker, on a
// thread of its own (mqtt_live_posix.cpp; the Windows build refuses it).
class MqttOutlet final : public Outlet {
  public:
    MqttOutlet(RunParts& parts, std::unique_ptr<record::RecordConsumer> publisher)
        : url_(parts.options.mqtt.url), publisher_(std::move(publisher))
    {
        parts.pipeline.add(*publisher_);
    }

    void stop() override { publisher_.reset(); }
    // The broker's address holds no credentials: the run would not have
    // started with a user name in it (they come from a file).
    void describe(StartLine& line) const override { line.uplinks.push_back("MQTT to " + url_); }

  private:
    std::string url_;
    std::unique_ptr<record::RecordConsumer> publisher_;
};

} // namespace

std::unique_ptr<Outlet> makeMqttOutlet(RunParts& parts, OutletError& error)
{
    auto publisher = makeMqttPublisher(parts.options.mqtt, parts.options.station, error.text);
    if (!publisher) return nullptr;
    return std::make_unique<MqttOutlet>(parts, std::move(publisher));
}

} // namespace tarvo::run
