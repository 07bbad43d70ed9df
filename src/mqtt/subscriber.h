#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "mqtt/session.h"
#include "mqtt/station_queues.h"
#include "mqtt/topics.h"
#include "net/outbound_link.h"
#include "record/record.h"
#include "utc/clock.h"

namespace tarvo::mqtt {

struct SubscriberSettings {
    SessionSettings session;           // broker, credentials, CA, client id
    std::vector<std::string> stations; // empty: every station
    StationQueueLimits queues;         // what waits for the merge, and the stations known
};

struct SubscriberCounts {
    StationQueueTotals stations; // what became of the stations' messages
    std::uint64_t ignored = 0;   // other topics, or stations not named
    std::uint64_t connects = 0;
};

// Subscribes (QoS 1) to the records and statuses of the stations and hands
// every message, with its arrival time, to the stations' queues that the
// merge's live loop empties (each station its share: StationQueues). A
// retained record (planted before the merge started, by anyone) and a
// message too big for a record or status are counted, never merged. With
// cleanSession false and a fixed client id the broker keeps what arrives
// for it while it reconnects.
class Subscriber final : private Session::Handler {
  public:
    Subscriber(SubscriberSettings settings, const record::Clock& clock, Session::Log log);
    ~Subscriber() override;
    Subscriber(const Subscriber&) = delete;
    Subscriber& operator=(const Subscriber&) = delete;

    bool start(std::string& error);
    void stop();

    std::optional<Incoming> tryPop() { return queues_.tryPop(); }

    SubscriberCounts counts() const;
    // Each known station's counts.
    std::map<std::string, StationTally> tallies() const { return queues_.tallies(); }
    // Connected, and the broker has confirmed every subscription.
    bool isSubscribed() const { return subscribed_; }

  private:
    void connected(Session& session) override;
    void message(std::string_view topic, std::string_view payload, bool retained) override;
    void subscribed(int mid) override;
    void disconnected() override { subscribed_ = false; }
    void subscribe(Session& session, std::string_view topic);

    const SubscriberSettings settings_;
    const record::Clock& clock_;
    Session session_;
    net::OutboundLink link_; // the thread and the pauses; nothing is queued on it
    StationQueues queues_;
    std::atomic<std::uint64_t> ignored_{0}, connects_{0};
    std::atomic<bool> subscribed_{false};
    bool everSubscribed_ = false; // the broker confirmed them once; the link's thread only
    std::vector<int> pending_;    // subscriptions not yet confirmed; the link's thread only
};

} // namespace tarvo::mqtt
