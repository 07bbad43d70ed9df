#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "http/server.h"
#include "live/record.h"
#include "traffic/traffic_state.h"

namespace tarvo::http {

// The live map's consumer on the receive loop: keeps a traffic state of its
// own, gives every record to the server's stream clients at once, and about
// twice a second, when anything changed, publishes a new snapshot. Never
// waits for a client: the server queues and drops.
class MapFeed final : public live::RecordConsumer {
  public:
    MapFeed(Server& server, traffic::Options options);

    void consume(const live::Record& record) override;
    void tick(live::TimeMs now) override;

    // Publishes the snapshot now, changed or not (at start and at the end).
    void publish();

  private:
    Server& server_;
    traffic::TrafficState traffic_;
    std::map<fanet::Address, std::string> lastRecords_; // the JSON of each sender's last record
    std::uint64_t records_ = 0;
    std::uint64_t publishedVersion_ = ~std::uint64_t{0};
    std::uint64_t publishedRecords_ = 0;
    live::TimeMs lastPublish_ = 0;
};

} // namespace tarvo::http
