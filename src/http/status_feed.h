#pragma once

#include <functional>
#include <string>

#include "http/server.h"
#include "http/station_status.h"
#include "record/record.h"

namespace tarvo::http {

// The station's health: counts every record into one StationStatus and,
// about once a second, publishes it on the map's server both as /api/status
// (JSON) and /metrics (Prometheus), from the same figures, and hands the
// JSON to a writer of its own (the status file) if it has one.
class StatusFeed final : public record::RecordConsumer {
  public:
    // `fill` adds what the program knows and the records do not say (the
    // input, the line count, the journal, the uplink), on the receive loop.
    using Fill = std::function<void(StationStatus&)>;
    // `server` may be nullptr: no map, only the writer.
    StatusFeed(Server* server, std::string version, record::TimeMs startedMs, Fill fill);
    // Gets /api/status's JSON at each publication, on the receive loop.
    void setWriter(std::function<void(const std::string& json)> writer) { writer_ = std::move(writer); }

    void consume(const record::Record& record) override { countRecord(status_, record); }
    void tick(record::TimeMs now) override;

    // Publishes the figures as of `now` (at start, and every second).
    void publish(record::TimeMs now);

  private:
    Server* server_;
    Fill fill_;
    std::function<void(const std::string&)> writer_;
    StationStatus status_;
    record::TimeMs lastPublish_ = 0;
};

} // namespace tarvo::http
