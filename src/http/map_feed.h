#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "http/server.h"
#include "record/record.h"
#include "traffic/traffic_state.h"

namespace tarvo::http {

// The live map's consumer on the receive loop: gives every record to the
// server's stream clients at once, and about twice a second, when anything
// changed, publishes a snapshot of the traffic state (fed and aged by the
// pipeline, shared with the table). Never waits for a client: the server
// queues and drops.
class MapFeed final : public record::RecordConsumer {
  public:
    MapFeed(Server& server, const traffic::TrafficState& traffic);

    void consume(const record::Record& record) override;
    void tick(record::TimeMs now) override;

    // Publishes the snapshot now, changed or not (at start and at the end).
    void publish();
    // Tells the page that it may send messages (before publish()).
    void setSending(bool sending) { sending_ = sending; }

  private:
    Server& server_;
    const traffic::TrafficState& traffic_;
    std::map<fanet::Address, std::string> lastRecords_; // the JSON of each sender's last record
    std::uint64_t records_ = 0;
    std::uint64_t publishedVersion_ = ~std::uint64_t{0};
    std::uint64_t publishedRecords_ = 0;
    record::TimeMs lastPublish_ = 0;
    bool sending_ = false;
};

} // namespace tarvo::http
