#include "net/outbound_link.h"

#include <chrono>
#include <utility>

namespace tarvo::net {

std::string formatPause(int ms)
{
    if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
    return std::to_string(ms) + " ms";
}

OutboundLink::OutboundLink(LinkSettings settings, LinkTransport& transport, Log log)
    : transport_(transport), log_(std::move(log)), backoff_(settings.reconnect), queue_(settings.queue)
{
}

OutboundLink::~OutboundLink()
{
    stop();
}

void OutboundLink::start()
{
    if (!thread_.joinable() && !stopping_) thread_ = std::thread([this] { run(); });
}

void OutboundLink::stop()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (!thread_.joinable()) return;
    transport_.notify();
    thread_.join();
}

void OutboundLink::push(std::string data, std::int64_t at)
{
    queue_.push({std::move(data), at});
    ++queued_;
    transport_.notify();
}

LinkCounts OutboundLink::counts() const
{
    LinkCounts c;
    c.queued = queued_;
    c.dropped = queue_.dropped();
    c.waiting = queue_.size();
    c.sentMessages = sentMessages_;
    c.sentBytes = sentBytes_;
    c.connects = connects_;
    c.failures = failures_;
    c.state = state_;
    return c;
}

void OutboundLink::sent(std::uint64_t messages, std::uint64_t bytes)
{
    sentMessages_ += messages;
    sentBytes_ += bytes;
}

void OutboundLink::accepted()
{
    accepted_ = true;
    ++connects_;
    state_ = LinkState::Connected;
}

void OutboundLink::run()
{
    while (!stopping_) {
        accepted_ = false;
        state_ = LinkState::Connecting;
        transport_.connection(*this);
        if (stopping_) break;
        ++failures_;
        if (accepted_) backoff_.reset();
        const int pauseMs = backoff_.next();
        state_ = LinkState::Waiting;
        log_("retrying in " + formatPause(pauseMs));
        transport_.waiting();
        std::unique_lock lock(mutex_);
        if (wake_.wait_for(lock, std::chrono::milliseconds(pauseMs), [this] { return stopping_.load(); }))
            break;
    }
    state_ = LinkState::Stopped;
    transport_.stopped();
}

} // namespace tarvo::net
