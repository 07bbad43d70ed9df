#include "http/map_feed.h"

#include <memory>

#include "http/record_event.h"
#include "http/snapshot_json.h"

namespace tarvo::http {

namespace {

// Snapshots at most this often: a browser redraws no faster than it can use.
constexpr record::TimeMs publishPeriodMs = 500;

} // namespace

MapFeed::MapFeed(Server& server, const traffic::TrafficState& traffic) : server_(server), traffic_(traffic) {}

void MapFeed::consume(const record::Record& record)
{
    ++records_;
    std::string json = recordJson(record);
    server_.publishEvent(std::make_shared<const std::string>(recordEvent(json)));
    if (const auto* frame = std::get_if<fanet::Frame>(&record.decoded))
        lastRecords_[frame->src] = std::move(json);
}

void MapFeed::tick(record::TimeMs now)
{
    if (now - lastPublish_ < publishPeriodMs && now >= lastPublish_) return;
    if (traffic_.version() == publishedVersion_ && records_ == publishedRecords_) return;
    lastPublish_ = now;
    publish();
}

void MapFeed::publish()
{
    // Senders the state has aged out take their last record with them.
    std::erase_if(lastRecords_,
                  [this](const auto& item) { return !traffic_.entries().contains(item.first); });
    publishedVersion_ = traffic_.version();
    publishedRecords_ = records_;
    server_.publishSnapshot(
        std::make_shared<const std::string>(snapshotJson(traffic_, records_, &lastRecords_, sending_)));
    server_.publishSnapshotEvent(std::make_shared<const std::string>(
        "event: snapshot\ndata: " + snapshotJson(traffic_, records_, nullptr, sending_) + "\n\n"));
}

} // namespace tarvo::http
