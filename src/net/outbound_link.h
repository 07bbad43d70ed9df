#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "net/backoff.h"
#include "net/send_queue.h"

namespace tarvo::net {

struct LinkSettings {
    BackoffSettings reconnect;
    SendQueueLimits queue;
};

// Handshake: the transport is up, the far end has not accepted yet (a login
// not answered, a CONNECT not acknowledged).
enum class LinkState { Connecting, Handshake, Connected, Waiting, Stopped };

struct LinkCounts {
    std::uint64_t queued = 0;       // messages pushed
    std::uint64_t dropped = 0;      // oldest messages dropped from a full queue
    std::uint64_t waiting = 0;      // in the queue now
    std::uint64_t sentMessages = 0; // as the transport counts them (written, or acknowledged)
    std::uint64_t sentBytes = 0;
    std::uint64_t connects = 0; // connections the far end accepted
    std::uint64_t failures = 0; // connections that failed or were cut
    LinkState state = LinkState::Connecting;
};

class OutboundLink;

// What a link runs: one protocol's connections. Connecting, talking and
// closing are the transport's; the thread, the queue, the pauses between
// attempts and the counts are the link's.
class LinkTransport {
  public:
    virtual ~LinkTransport() = default;
    // On the link's thread: one connection from its attempt to its end,
    // taking messages with link.take(). Returns when the connection failed
    // or was cut, or, once link.stopping(), when it has finished (sent what
    // it may in its own grace time) or at once when not connected.
    virtual void connection(OutboundLink& link) = 0;
    // From any thread: a message was queued or a stop asked; connection()
    // should look soon. A transport that polls often may ignore it.
    virtual void notify() {}
    // On the link's thread: a pause begins, after "retrying in ..." was said.
    virtual void waiting() {}
    // On the link's thread, last of all.
    virtual void stopped() {}
};

// One outbound connection kept up on a thread of its own: the transport's
// connection, and after it fails a pause that grows (Backoff), until stop().
// push() never waits. stop() returns promptly: a pause ends at once, and the
// transport is told to end its connection.
class OutboundLink {
  public:
    using Log = std::function<void(std::string_view)>;
    // `log` gets the link's own events ("retrying in 5 s") from its thread.
    OutboundLink(LinkSettings settings, LinkTransport& transport, Log log);
    ~OutboundLink();
    OutboundLink(const OutboundLink&) = delete;
    OutboundLink& operator=(const OutboundLink&) = delete;

    void start();
    void stop();

    // Any thread.
    void push(std::string data, std::int64_t at = 0);
    LinkCounts counts() const;

    // For the transport, on the link's thread.
    bool stopping() const { return stopping_; }
    std::optional<Outgoing> take() { return queue_.tryPop(); }
    void sent(std::uint64_t messages, std::uint64_t bytes);
    // Handshake once the transport is up.
    void setState(LinkState state) { state_ = state; }
    // The far end took the connection: Connected, counted, and the next
    // pause starts short again.
    void accepted();

  private:
    void run();

    LinkTransport& transport_;
    const Log log_;
    Backoff backoff_;
    SendQueue queue_;
    std::atomic<std::uint64_t> queued_{0}, sentMessages_{0}, sentBytes_{0}, connects_{0}, failures_{0};
    std::atomic<LinkState> state_{LinkState::Connecting};
    bool accepted_ = false; // in this connection; the link's thread only
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread thread_;
};

// "5 s", "300 ms": a pause as the links say it.
std::string formatPause(int ms);

} // namespace tarvo::net
