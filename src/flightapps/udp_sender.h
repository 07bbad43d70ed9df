#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "flightapps/feed_counters.h"
#include "flightapps/gdl90.h"

namespace tarvo::flightapps {

struct UdpSenderOptions {
    std::string what = "--gdl90"; // names the feed in messages
    std::string host;             // a name, an address, or a LAN's broadcast address
    std::uint16_t port = 4000;
};

// Sends datagrams to one address. A send never waits: a datagram the
// system cannot take at once is counted and let go, as UDP would lose it
// anyway.
class UdpSender {
  public:
    UdpSender();
    ~UdpSender();
    UdpSender(const UdpSender&) = delete;
    UdpSender& operator=(const UdpSender&) = delete;

    // Resolves the host (once, now) and opens the socket; false with the
    // reason in `error`.
    bool start(const UdpSenderOptions& options, std::string& error);
    void send(const std::vector<gdl90::Bytes>& datagrams);

    FeedCounters counters() const;

  private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tarvo::flightapps
