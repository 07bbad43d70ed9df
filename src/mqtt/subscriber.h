#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "mqtt/session.h"
#include "mqtt/topics.h"
#include "record/bounded_queue.h"
#include "record/clock.h"
#include "record/record.h"

namespace tarvo::mqtt {

// One message from a station's topic, stamped when it arrived.
struct Incoming {
    std::string station;
    TopicKind kind = TopicKind::Records;
    std::string payload;
    record::TimeMs arrival = 0; // by the merger's clock
};

struct SubscriberSettings {
    SessionSettings session;           // broker, credentials, CA, client id
    std::vector<std::string> stations; // empty: every station
    std::size_t queueCapacity = 20000; // messages waiting for the merge
};

struct SubscriberCounts {
    std::uint64_t messages = 0; // taken from the broker for a station's topic
    std::uint64_t ignored = 0;  // other topics, or too big to be a record or status
    std::uint64_t dropped = 0;  // oldest messages dropped from a full queue
    std::uint64_t connects = 0;
};

// Subscribes (QoS 1) to the records and statuses of the stations and hands
// every message, with its arrival time, to a bounded queue that the merge's
// live loop empties. With cleanSession false and a fixed client id the
// broker keeps what arrives for it while it reconnects.
class Subscriber final : private Session::Handler {
  public:
    Subscriber(SubscriberSettings settings, const record::Clock& clock, Session::Log log);
    ~Subscriber() override;
    Subscriber(const Subscriber&) = delete;
    Subscriber& operator=(const Subscriber&) = delete;

    bool start(std::string& error);
    void stop();

    // Waits up to `timeout` for a message.
    template <typename Rep, typename Period>
    std::optional<Incoming> pop(std::chrono::duration<Rep, Period> timeout)
    {
        return queue_.pop(timeout);
    }
    std::optional<Incoming> tryPop() { return queue_.tryPop(); }

    SubscriberCounts counts() const;
    // Connected, and the broker has confirmed every subscription.
    bool isSubscribed() const { return subscribed_; }

  private:
    void connected(Session& session) override;
    void message(std::string_view topic, std::string_view payload) override;
    void subscribed(int mid) override;
    void disconnected() override { subscribed_ = false; }
    void subscribe(Session& session, std::string_view topic);

    const SubscriberSettings settings_;
    const record::Clock& clock_;
    Session session_;
    record::BoundedQueue<Incoming> queue_;
    std::atomic<std::uint64_t> messages_{0}, ignored_{0}, connects_{0};
    std::atomic<bool> subscribed_{false};
    std::vector<int> pending_; // subscriptions not yet confirmed; session thread only
    std::thread thread_;
};

} // namespace tarvo::mqtt
