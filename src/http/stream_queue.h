#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tarvo::http {

// One whole event of the stream ("event: ...\ndata: ...\n\n"), shared by
// every client it is queued for.
using Event = std::shared_ptr<const std::string>;

// The events waiting for one stream client: filled by the receive loop,
// emptied by the server's thread. Bounded in events and in bytes; a snapshot
// is the whole state, so only the newest one waits (it replaces an older one
// still waiting and counts against neither bound). A client further behind
// than the bounds is to be dropped: the queue lets go of everything then.
class StreamQueue {
  public:
    StreamQueue(std::size_t maxEvents, std::size_t maxBytes);

    // Queues an event at the end; past the bounds the queue overflows.
    void push(Event event);
    // Queues a snapshot at the end, in place of one still waiting.
    void pushSnapshot(Event event);

    // The next events in order for one write: the first one whatever its
    // size, then as many as fit in `maxEvents` and `maxBytes`.
    std::vector<Event> take(std::size_t maxEvents, std::size_t maxBytes);

    // True once the client fell behind by more than the bounds.
    bool overflowed() const;
    // Events and bytes waiting, the snapshot's included.
    std::size_t size() const;
    std::size_t bytes() const;

    std::size_t maxEvents() const { return maxEvents_; }
    std::size_t maxBytes() const { return maxBytes_; }

  private:
    struct Item {
        Event event;
        bool snapshot;
    };

    const std::size_t maxEvents_;
    const std::size_t maxBytes_;
    mutable std::mutex mutex_;
    std::deque<Item> items_;
    std::size_t bytes_ = 0; // of the events other than the snapshot
    bool snapshotWaiting_ = false;
    std::size_t snapshotBytes_ = 0;
    bool overflowed_ = false;
};

} // namespace tarvo::http
