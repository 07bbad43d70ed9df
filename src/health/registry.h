#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "health/station_status.h"
#include "record/record.h"

namespace tarvo::health {

// The station's health in one place. Each part adds a reporter under its
// name ("input", "journal", "ogn", "http", ...) that writes its counts and
// states into the one StationStatus when the figures are taken; the records
// themselves are counted as they pass. /api/status, /metrics and the status
// file render what collect() returns, so they always agree. Lives on the
// receive loop; a reporter that reads another thread's counts takes them
// through that part's own thread-safe call.
class Registry final : public record::RecordConsumer {
  public:
    using Reporter = std::function<void(StationStatus&)>;

    Registry(std::string version, record::TimeMs startedMs);

    // A part's reporter, run after those added before it; one of the same
    // name is replaced where it stands.
    void add(std::string part, Reporter reporter);
    // The parts that report, in order.
    std::vector<std::string> parts() const;

    void consume(const record::Record& record) override { countRecord(status_, record); }

    // The figures as of `now`: every reporter has run.
    const StationStatus& collect(record::TimeMs now);
    // What the last collect() gave.
    const StationStatus& status() const { return status_; }

  private:
    StationStatus status_;
    std::vector<std::pair<std::string, Reporter>> reporters_;
};

} // namespace tarvo::health
