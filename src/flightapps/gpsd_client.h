#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "flightapps/own_position.h"
#include "record/record.h"

namespace tarvo::flightapps {

struct GpsdClientOptions {
    std::string host = "127.0.0.1";
    std::uint16_t port = 2947; // gpsd's own
    // A fix older than this is no fix: the receiver stopped reporting.
    record::TimeMs staleMs = 5000;
};

struct GpsdCounters {
    bool connected = false;
    std::uint64_t connects = 0;
    std::uint64_t reports = 0;   // TPV reports read
    std::uint64_t longLines = 0; // lines past the bound, thrown away
};

// A connection to gpsd on a thread of its own (Asio): it asks for JSON
// reports, keeps the newest fix, and connects again every few seconds when
// the daemon is away. latest() is for the receive loop and never waits.
class GpsdClient {
  public:
    GpsdClient();
    ~GpsdClient();
    GpsdClient(const GpsdClient&) = delete;
    GpsdClient& operator=(const GpsdClient&) = delete;

    void start(const GpsdClientOptions& options);
    void stop();

    // The newest fix, if it arrived within `staleMs` (a steady clock: the
    // receiver's own time plays no part); nullopt without one.
    std::optional<OwnPosition> latest() const;
    GpsdCounters counters() const;

  private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tarvo::flightapps
