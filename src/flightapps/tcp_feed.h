#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "flightapps/feed_counters.h"

namespace tarvo::flightapps {

struct TcpFeedOptions {
    std::string what = "--nmea";       // names the feed in messages
    std::string address = "127.0.0.1"; // an IP address
    std::uint16_t port = 0;            // 0: any free port, see port()
    // Clients served at once; one more is closed as soon as it connects.
    std::size_t maxClients = 16;
    // What a client may be behind; past it, it is dropped (it can
    // reconnect), so it never holds up the others or costs more memory.
    std::size_t queueBytes = 256 * 1024;
    std::size_t queueChunks = 256;
};

// A TCP server that sends the same bytes to every client, on a thread of
// its own (Asio). publish() is called from the receive loop and never waits
// for a client. What clients send is read and thrown away.
class TcpFeed {
  public:
    TcpFeed();
    ~TcpFeed();
    TcpFeed(const TcpFeed&) = delete;
    TcpFeed& operator=(const TcpFeed&) = delete;

    // Listens and starts the thread; false with the reason in `error`.
    bool start(const TcpFeedOptions& options, std::string& error);
    // Closes every connection and joins the thread; also by the destructor.
    void stop();
    std::uint16_t port() const;

    // Queues `bytes` (whole sentences or lines, `units` of them) for every
    // client connected now.
    void publish(std::shared_ptr<const std::string> bytes, std::size_t units);

    FeedCounters counters() const;

  private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tarvo::flightapps
