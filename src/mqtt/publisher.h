#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "journal/record_json.h"
#include "mqtt/session.h"
#include "mqtt/status.h"
#include "net/outbound_link.h"
#include "record/record.h"
#include "site/station.h"
#include "utc/clock.h"

namespace tarvo::mqtt {

struct PublisherSettings {
    SessionSettings session; // broker, credentials, CA; client id and will are set from the station
    std::string station;     // a valid station id
    std::optional<record::Station> position;
    std::string version;
    std::size_t queueCapacity = 10000;         // records waiting for the broker
    std::size_t queueBytes = 32 * 1024 * 1024; // and their size together
    std::size_t window = 100;                  // records handed to libmosquitto and not yet acknowledged
    int statusIntervalMs = 60000;
    int finishGraceMs = 3000; // at the end, for what is queued to go out
};

struct PublisherCounts {
    std::uint64_t records = 0;   // records given
    std::uint64_t frames = 0;    // of them FANET frames
    std::uint64_t published = 0; // acknowledged by the broker
    std::uint64_t dropped = 0;   // oldest records dropped from a full queue
    std::uint64_t waiting = 0;   // queued or not yet acknowledged
    std::uint64_t connects = 0;
};

// Publishes every record to tarvo/<station>/records (QoS 1) and the
// station's status, retained, to tarvo/<station>/status, with a last will
// that marks it offline. consume() runs on the receive loop: the record
// becomes its JSON there and goes into a bounded queue (oldest dropped and
// counted); the session runs on a net::OutboundLink, whose thread keeps the
// broker connection and empties the queue while connected, so a broker that
// is down or slow costs the receive loop nothing.
class Publisher final : public record::RecordConsumer, private Session::Handler {
  public:
    Publisher(PublisherSettings settings, const record::Clock& clock, Session::Log log);
    ~Publisher() override;
    Publisher(const Publisher&) = delete;
    Publisher& operator=(const Publisher&) = delete;

    // Checks the settings and starts the thread; false with `error`.
    bool start(std::string& error);
    // Sends what is queued (waiting up to finishGraceMs for it, connected or
    // not), marks the station offline and closes.
    void stop();

    void consume(const record::Record& record) override;

    PublisherCounts counts() const;

  private:
    void connected(Session& session) override;
    void serve(Session& session) override;
    void published(int mid) override;
    void disconnected() override;
    void finishing(Session& session) override;
    bool sendNext(Session& session);
    void sendStatus(Session& session, bool online);
    StationReport status(bool online) const;
    static SessionSettings sessionSettings(const PublisherSettings& settings, record::TimeMs started);

    const PublisherSettings settings_;
    const record::Clock& clock_;
    const record::TimeMs started_;
    const std::string recordsTopic_;
    const std::string statusTopic_;
    Session session_;
    net::OutboundLink link_; // the queue, the thread, the pauses; after session_, stopped first

    // Receive loop only.
    journal::RecordJsonWriter writer_;
    std::string message_;
    std::uint64_t seq_ = 0;

    std::atomic<std::uint64_t> records_{0}, frames_{0};
    std::atomic<std::uint64_t> outstanding_{0}; // handed to libmosquitto, not acknowledged
    // The link's thread only.
    std::unordered_map<int, std::size_t> recordMids_; // handed over, not acknowledged: their sizes
    std::unordered_set<int> statusMids_;
    std::uint64_t refused_ = 0; // records libmosquitto would not take
    std::chrono::steady_clock::time_point nextStatus_;
    bool running_ = false; // start() succeeded, stop() not yet called
};

} // namespace tarvo::mqtt
