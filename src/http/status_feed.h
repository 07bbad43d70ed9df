#pragma once

#include <functional>
#include <string>

#include "health/registry.h"
#include "http/server.h"
#include "record/record.h"

namespace tarvo::http {

// The station's health: counts every record into the one health::Registry
// and, about once a second, publishes what it collects on the map's server
// both as /api/status (JSON) and /metrics (Prometheus), from the same
// figures, and hands the JSON to a writer of its own (the status file) if it
// has one. The map's server reports as the part "http".
class StatusFeed final : public record::RecordConsumer {
  public:
    // `fill` adds what the program knows and the records do not say (the
    // input, the line count, the journal, the uplink), on the receive loop.
    using Fill = health::Registry::Reporter;
    // `server` may be nullptr: no map, only the writer.
    StatusFeed(Server* server, std::string version, record::TimeMs startedMs, Fill fill);
    // Gets /api/status's JSON at each publication, on the receive loop.
    void setWriter(std::function<void(const std::string& json)> writer) { writer_ = std::move(writer); }

    void consume(const record::Record& record) override { registry_.consume(record); }
    void tick(record::TimeMs now) override;

    // Publishes the figures as of `now` (at start, and every second).
    void publish(record::TimeMs now);
    // Where other parts add their reporters.
    health::Registry& registry() { return registry_; }

  private:
    Server* server_;
    health::Registry registry_;
    std::function<void(const std::string&)> writer_;
    record::TimeMs lastPublish_ = 0;
};

} // namespace tarvo::http
