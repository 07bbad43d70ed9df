#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "net/outbound_link.h"
#include "ogn/forwarder.h"
#include "record/record.h"
#include "site/station.h"
#include "utc/clock.h"

namespace tarvo::ogn {

// Where a station sends unless told otherwise: OGN's APRS-IS servers, the
// port for receivers.
inline constexpr std::string_view defaultServerHost = "aprs.glidernet.org";
inline constexpr std::uint16_t defaultServerPort = 14580;
// "aprs.glidernet.org:14580", for help texts.
std::string defaultServer();

struct UplinkSettings {
    std::string callsign; // 3-9 letters and digits
    record::Station station;
    std::string version; // in the login line and the status packet
    std::string host = std::string(defaultServerHost);
    std::uint16_t port = defaultServerPort;
    record::TimeMs positionIntervalMs = 5000; // per sender
    std::size_t queueCapacity = 1000;         // packets waiting for the network
    std::size_t queueBytes = 1024 * 1024;     // and their size together
    // A packet that waited longer (through an outage) is dropped, not sent
    // late: OGN would show it as news. By the uplink's clock.
    record::TimeMs maxQueuedMs = 300000;
    // Connection times; tests shorten them.
    int reconnectFirstMs = 5000;   // pause after the first failure, doubled each time
    int reconnectMaxMs = 300000;   // up to this
    double reconnectJitter = 0.25; // up to this share of a pause taken off at random; 0: exact
    int silenceMs = 60000;         // a server silent this long is gone
    int beaconMs = 300000;         // station position and status
    int connectTimeoutMs = 15000;  // name lookup and connect together
    int finishGraceMs = 2000;      // at the end, to send what is queued
};

enum class ConnectionState { Connecting, LoggingIn, Connected, Waiting, Stopped };
std::string_view connectionStateName(ConnectionState state);

struct UplinkCounts {
    std::uint64_t frames = 0;      // frames received
    std::uint64_t queued = 0;      // packets made from them
    std::uint64_t sent = 0;        // packets that reached the socket (beacons not counted)
    std::uint64_t dropped = 0;     // oldest packets dropped from a full queue
    std::uint64_t filtered = 0;    // positions without online tracking
    std::uint64_t rateLimited = 0; // positions too soon after the last
    std::uint64_t unfit = 0;       // weather reports OGN would not read, not sent
    std::uint64_t stale = 0;       // packets that waited longer than maxQueuedMs, not sent
    std::uint64_t connects = 0;    // logins
    ConnectionState state = ConnectionState::Connecting;
};
// "frames:N sent:N limited:N filtered:N dropped:N weather-unfit:N stale:N":
// the status packet's facts.
std::string formatCounts(const UplinkCounts& counts);

// The OGN uplink: a record consumer that turns records into packets on the
// receive loop (cheap, never waits: the packet goes into a bounded queue) and
// a net::OutboundLink whose thread keeps a connection to the APRS-IS server: login
// with the computed passcode, station position and status after login and
// every beaconMs, the queued packets, a reconnect with a growing pause when
// the server cuts, refuses or falls silent. Every wait of that thread (name
// lookup, connect, write, read, pause) ends as soon as stop() is called.
class Uplink final : public record::RecordConsumer {
  public:
    // `log` gets one line per event (connected, lost, retrying), from the
    // network thread; `verbose` adds the server's comment lines and counts.
    using Log = std::function<void(std::string_view)>;
    Uplink(UplinkSettings settings, const record::Clock& clock, Log log, bool verbose);
    ~Uplink() override;
    Uplink(const Uplink&) = delete;
    Uplink& operator=(const Uplink&) = delete;

    void start();
    // Sends what is queued while logged in (for up to finishGraceMs), then
    // closes; returns at once when not logged in.
    void stop();

    void consume(const record::Record& record) override;

    UplinkCounts counts() const;

  private:
    class Transport; // the connections, on Asio (uplink.cpp)

    const UplinkSettings settings_;
    const record::Clock& clock_;
    const Log log_;
    const bool verbose_;

    Forwarder forwarder_; // receive loop only
    std::string packet_;  // receive loop only

    std::atomic<std::uint64_t> frames_{0}, filtered_{0}, rateLimited_{0}, unfit_{0}, stale_{0};

    std::unique_ptr<Transport> transport_;
    net::OutboundLink link_; // the queue (each packet with its time by clock_), the thread, the pauses
};

} // namespace tarvo::ogn
