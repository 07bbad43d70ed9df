#include "http/stream_queue.h"

#include <algorithm>

namespace tarvo::http {

StreamQueue::StreamQueue(std::size_t maxEvents, std::size_t maxBytes)
    : maxEvents_(std::max<std::size_t>(maxEvents, 1)), maxBytes_(maxBytes)
{
}

void StreamQueue::push(Event event)
{
    std::lock_guard lock(mutex_);
    if (overflowed_) return;
    const std::size_t waiting = items_.size() - (snapshotWaiting_ ? 1 : 0);
    if (waiting + 1 > maxEvents_ || bytes_ + event->size() > maxBytes_) {
        // Given up: what it holds is let go of now, not when it is dropped.
        overflowed_ = true;
        items_.clear();
        items_.shrink_to_fit();
        bytes_ = snapshotBytes_ = 0;
        snapshotWaiting_ = false;
        return;
    }
    bytes_ += event->size();
    items_.push_back({std::move(event), false});
}

void StreamQueue::pushSnapshot(Event event)
{
    std::lock_guard lock(mutex_);
    if (overflowed_) return;
    if (snapshotWaiting_)
        items_.erase(
            std::find_if(items_.begin(), items_.end(), [](const Item& item) { return item.snapshot; }));
    snapshotWaiting_ = true;
    snapshotBytes_ = event->size();
    items_.push_back({std::move(event), true});
}

std::vector<Event> StreamQueue::take(std::size_t maxEvents, std::size_t maxBytes)
{
    std::vector<Event> out;
    std::lock_guard lock(mutex_);
    std::size_t taken = 0;
    while (!items_.empty() && out.size() < maxEvents) {
        Item& item = items_.front();
        const std::size_t size = item.event->size();
        if (!out.empty() && taken + size > maxBytes) break;
        taken += size;
        if (item.snapshot) {
            snapshotWaiting_ = false;
            snapshotBytes_ = 0;
        } else {
            bytes_ -= size;
        }
        out.push_back(std::move(item.event));
        items_.pop_front();
    }
    return out;
}

bool StreamQueue::overflowed() const
{
    std::lock_guard lock(mutex_);
    return overflowed_;
}

std::size_t StreamQueue::size() const
{
    std::lock_guard lock(mutex_);
    return items_.size();
}

std::size_t StreamQueue::bytes() const
{
    std::lock_guard lock(mutex_);
    return bytes_ + snapshotBytes_;
}

} // namespace tarvo::http
