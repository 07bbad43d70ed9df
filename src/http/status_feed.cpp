#include "http/status_feed.h"

#include <memory>
#include <utility>

namespace tarvo::http {

namespace {

constexpr record::TimeMs publishEveryMs = 1000;

} // namespace

StatusFeed::StatusFeed(Server* server, std::string version, record::TimeMs startedMs, Fill fill)
    : server_(server), fill_(std::move(fill))
{
    status_.version = std::move(version);
    status_.startedMs = startedMs;
}

void StatusFeed::tick(record::TimeMs now)
{
    if (now - lastPublish_ >= publishEveryMs || now < lastPublish_) publish(now);
}

void StatusFeed::publish(record::TimeMs now)
{
    lastPublish_ = now;
    status_.nowMs = now;
    if (fill_) fill_(status_);
    if (server_ != nullptr) {
        const ServerStats stats = server_->stats();
        status_.httpConnections = stats.connections;
        status_.httpStreamClients = stats.streamClients;
        status_.httpDroppedClients = stats.droppedClients;
    }
    auto json = std::make_shared<const std::string>(statusJson(status_));
    if (writer_) writer_(*json);
    if (server_ == nullptr) return;
    // Together: the two answers of one publication always agree.
    server_->publishDocuments({
        {"/api/status", "application/json", std::move(json)},
        {"/metrics", "text/plain; version=0.0.4; charset=utf-8",
         std::make_shared<const std::string>(statusMetrics(status_))},
    });
}

} // namespace tarvo::http
