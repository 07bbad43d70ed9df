#include "mqtt/subscriber.h"

#include <algorithm>

#include "mqtt/record_message.h"

namespace tarvo::mqtt {

Subscriber::Subscriber(SubscriberSettings settings, const record::Clock& clock, Session::Log log)
    : settings_(std::move(settings)), clock_(clock), session_(settings_.session, *this, log),
      link_({settings_.session.reconnect(), {}}, session_, std::move(log)), queues_(settings_.queues)
{
}

Subscriber::~Subscriber()
{
    stop();
}

bool Subscriber::start(std::string& error)
{
    for (const std::string& station : settings_.stations) {
        if (const std::string problem = stationIdProblem(station); !problem.empty()) {
            error = problem + " ('" + station + "')";
            return false;
        }
    }
    if (!session_.prepare(error)) return false;
    link_.start();
    return true;
}

void Subscriber::stop()
{
    link_.stop();
}

void Subscriber::subscribe(Session& session, std::string_view topic)
{
    int mid = 0;
    if (session.subscribe(topic, mid)) pending_.push_back(mid);
}

void Subscriber::connected(Session& session)
{
    ++connects_;
    pending_.clear();
    // A kept session keeps its subscriptions. Subscribing again would make
    // the broker send every retained message again (MQTT 3.1.1, 3.8.4): a
    // planted record counted twice, statuses read twice.
    if (session.sessionPresent() && everSubscribed_) {
        subscribed_ = true;
        return;
    }
    subscribed_ = false;
    if (settings_.stations.empty()) {
        subscribe(session, allRecordsTopic);
        subscribe(session, allStatusTopic);
        return;
    }
    for (const std::string& station : settings_.stations) {
        subscribe(session, recordsTopic(station));
        subscribe(session, statusTopic(station));
    }
}

void Subscriber::subscribed(int mid)
{
    std::erase(pending_, mid);
    if (pending_.empty()) subscribed_ = everSubscribed_ = true;
}

void Subscriber::message(std::string_view topic, std::string_view payload, bool retained)
{
    auto parsed = parseStationTopic(topic);
    if (!parsed ||
        (!settings_.stations.empty() && std::find(settings_.stations.begin(), settings_.stations.end(),
                                                  parsed->station) == settings_.stations.end())) {
        ++ignored_;
        return;
    }
    // Too big is counted as the station's, without keeping a copy.
    const bool oversized = payload.size() > maxRecordMessage;
    queues_.put(Incoming{std::move(parsed->station), parsed->kind,
                         oversized ? std::string() : std::string(payload), clock_.now()},
                retained, oversized);
}

SubscriberCounts Subscriber::counts() const
{
    SubscriberCounts c;
    c.stations = queues_.totals();
    c.ignored = ignored_;
    c.connects = connects_;
    return c;
}

} // namespace tarvo::mqtt
