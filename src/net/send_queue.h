#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace tarvo::net {

// What waits for a link: the bytes for the far end and when the owner
// queued them (by its own clock; a transport may drop what waited too long).
struct Outgoing {
    std::string data;
    std::int64_t at = 0;
};

struct SendQueueLimits {
    std::size_t messages = 1000;
    std::size_t bytes = 4 * 1024 * 1024;
};

// Between the receive loop and a link's thread: push never waits; when
// either bound is passed the oldest messages are dropped and counted, so a
// far end that is slow or gone costs the receive loop nothing but one lock
// and a bounded amount of memory. The newest message always stays, even one
// bigger than the byte bound on its own.
class SendQueue {
  public:
    explicit SendQueue(SendQueueLimits limits);

    void push(Outgoing message);
    std::optional<Outgoing> tryPop();

    std::size_t size() const;
    std::size_t bytes() const;
    std::uint64_t dropped() const;

  private:
    const SendQueueLimits limits_;
    mutable std::mutex mutex_;
    std::deque<Outgoing> items_;
    std::size_t bytes_ = 0;
    std::uint64_t dropped_ = 0;
};

} // namespace tarvo::net
