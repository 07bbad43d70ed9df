#include "http/status_feed.h"

#include <memory>
#include <utility>

namespace tarvo::http {

namespace {

constexpr record::TimeMs publishEveryMs = 1000;

} // namespace

StatusFeed::StatusFeed(Server* server, std::string version, record::TimeMs startedMs, Fill fill)
    : server_(server), registry_(std::move(version), startedMs)
{
    registry_.add("run", std::move(fill));
    if (server_ == nullptr) return;
    registry_.add("http", [server](health::StationStatus& status) {
        const ServerStats stats = server->stats();
        status.httpConnections = stats.connections;
        status.httpStreamClients = stats.streamClients;
        status.httpDroppedClients = stats.droppedClients;
    });
}

void StatusFeed::tick(record::TimeMs now)
{
    if (now - lastPublish_ >= publishEveryMs || now < lastPublish_) publish(now);
}

void StatusFeed::publish(record::TimeMs now)
{
    lastPublish_ = now;
    const health::StationStatus& status = registry_.collect(now);
    auto json = std::make_shared<const std::string>(health::statusJson(status));
    if (writer_) writer_(*json);
    if (server_ == nullptr) return;
    // Together: the two answers of one publication always agree.
    server_->publishDocuments({
        {"/api/status", "application/json", std::move(json)},
        {"/metrics", "text/plain; version=0.0.4; charset=utf-8",
         std::make_shared<const std::string>(health::statusMetrics(status))},
    });
}

} // namespace tarvo::http
