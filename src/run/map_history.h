#pragma once

#include <memory>
#include <string>

#include "http/history_route.h"
#include "run/live_options.h"

namespace tarvo::run {

// The map's history routes (http/history_route.h) answered from the run's
// store, on a reader thread of its own with a connection of its own, so
// that neither the receive loop nor the map's server waits for a query.
class MapHistory {
  public:
    virtual ~MapHistory() = default;
    // For ServerOptions::history; valid as long as this object is.
    virtual http::HistoryHandler handler() = 0;
    // Answers what waits (503) and ends the thread; later requests are
    // answered 503 at once. Called before the server stops.
    virtual void stop() = 0;
};

// nullptr when the run keeps no store, and in the Windows build, which has
// none; nullptr with `error` when the store cannot be opened.
std::unique_ptr<MapHistory> makeMapHistory(const LiveOptions& options, std::string& error);

} // namespace tarvo::run
