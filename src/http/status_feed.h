#pragma once

#include <functional>
#include <string>

#include "http/server.h"
#include "http/station_status.h"
#include "record/record.h"

namespace tarvo::http {

// The station's health on the map's server: counts every record into one
// StationStatus and, about once a second, publishes it both as
// /api/status (JSON) and /metrics (Prometheus), from the same figures.
class StatusFeed final : public record::RecordConsumer {
  public:
    // `fill` adds what the program knows and the records do not say (the
    // input, the line count, the journal, the uplink), on the receive loop.
    using Fill = std::function<void(StationStatus&)>;
    StatusFeed(Server& server, std::string version, record::TimeMs startedMs, Fill fill);

    void consume(const record::Record& record) override { countRecord(status_, record); }
    void tick(record::TimeMs now) override;

    // Publishes the figures as of `now` (at start, and every second).
    void publish(record::TimeMs now);

  private:
    Server& server_;
    Fill fill_;
    StationStatus status_;
    record::TimeMs lastPublish_ = 0;
};

} // namespace tarvo::http
