#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "live/bounded_queue.h"
#include "live/clock.h"
#include "live/record.h"
#include "live/station.h"
#include "ogn/forwarder.h"

namespace tarvo::ogn {

inline constexpr std::string_view defaultServerHost = "aprs.glidernet.org";
inline constexpr std::uint16_t defaultServerPort = 14580;

struct UplinkSettings {
    std::string callsign; // 3-9 letters and digits
    live::Station station;
    std::string version; // in the login line and the status packet
    std::string host = std::string(defaultServerHost);
    std::uint16_t port = defaultServerPort;
    live::TimeMs positionIntervalMs = 5000; // per sender
    std::size_t queueCapacity = 1000;       // packets waiting for the network
    // Connection times; tests shorten them.
    int reconnectFirstMs = 5000; // pause after the first failure, doubled each time
    int reconnectMaxMs = 300000; // up to this
    int silenceMs = 60000;       // a server silent this long is gone
    int beaconMs = 300000;       // station position and status
    int connectTimeoutMs = 15000;
    int finishGraceMs = 2000; // at the end, to send what is queued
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
    std::uint64_t connects = 0;    // logins
    ConnectionState state = ConnectionState::Connecting;
};
// "frames:N sent:N limited:N filtered:N dropped:N": the status packet's facts.
std::string formatCounts(const UplinkCounts& counts);

// The OGN uplink: a record consumer that turns records into packets on the
// receive loop (cheap, never waits: the packet goes into a bounded queue) and
// a thread of its own that keeps a connection to the APRS-IS server: login
// with the computed passcode, station position and status after login and
// every beaconMs, the queued packets, a reconnect with a growing pause when
// the server cuts, refuses or falls silent.
class Uplink final : public live::RecordConsumer {
  public:
    // `log` gets one line per event (connected, lost, retrying), from the
    // network thread; `verbose` adds the server's comment lines and counts.
    using Log = std::function<void(std::string_view)>;
    Uplink(UplinkSettings settings, const live::Clock& clock, Log log, bool verbose);
    ~Uplink() override;
    Uplink(const Uplink&) = delete;
    Uplink& operator=(const Uplink&) = delete;

    void start();
    // Sends what is queued while connected (up to finishGraceMs), then closes.
    void stop();

    void consume(const live::Record& record) override;

    UplinkCounts counts() const;

  private:
    void run();
    bool session(class AprsSocket& socket);
    bool sendLine(AprsSocket& socket, const std::string& packet);
    bool sendBeacons(AprsSocket& socket);
    bool stopRequested();
    // Waits `ms` or until stop(); false when stopping.
    bool pause(int ms);
    void setState(ConnectionState state);

    const UplinkSettings settings_;
    const live::Clock& clock_;
    const Log log_;
    const bool verbose_;

    Forwarder forwarder_; // receive loop only
    std::string packet_;  // receive loop only
    live::BoundedQueue<std::string> queue_;

    std::atomic<std::uint64_t> frames_{0}, queued_{0}, sent_{0}, filtered_{0}, rateLimited_{0}, connects_{0};
    std::atomic<ConnectionState> state_{ConnectionState::Connecting};

    std::mutex stopMutex_;
    std::condition_variable stopSignal_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace tarvo::ogn
