#include "net/send_queue.h"

#include <utility>

namespace tarvo::net {

SendQueue::SendQueue(SendQueueLimits limits) : limits_(limits) {}

void SendQueue::push(Outgoing message)
{
    std::lock_guard lock(mutex_);
    bytes_ += message.data.size();
    items_.push_back(std::move(message));
    while (items_.size() > 1 && (items_.size() > limits_.messages || bytes_ > limits_.bytes)) {
        bytes_ -= items_.front().data.size();
        items_.pop_front();
        ++dropped_;
    }
}

std::optional<Outgoing> SendQueue::tryPop()
{
    std::lock_guard lock(mutex_);
    if (items_.empty()) return std::nullopt;
    Outgoing message = std::move(items_.front());
    items_.pop_front();
    bytes_ -= message.data.size();
    return message;
}

std::size_t SendQueue::size() const
{
    std::lock_guard lock(mutex_);
    return items_.size();
}

std::size_t SendQueue::bytes() const
{
    std::lock_guard lock(mutex_);
    return bytes_;
}

std::uint64_t SendQueue::dropped() const
{
    std::lock_guard lock(mutex_);
    return dropped_;
}

} // namespace tarvo::net
