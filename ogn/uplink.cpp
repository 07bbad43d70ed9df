/*
 * Turns records into APRS packet lines on the caller's thread and sends them from a network thread
 * of its own. consume asks the forwarder about each record, pushes every packet into the bounded
 * queue and counts frames, filtered and rate-limited records in atomics that counts() can read
 * from any thread. start launches run, which alternates a session with a growing pause until
 * stop(). A session connects, logs in, waits for the login answer, then sends beacons and queued
 * packets while reading the server. stop sets the flag under stopMutex_, wakes any pause, closes
 * the queue and joins, and the destructor calls it, so the thread ends before the members go away.
 */
#include "ogn/uplink.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

#include "ogn/aprs_socket.h"
#include "ogn/packet.h"
#include "ogn/server_lines.h"

namespace tarvo::ogn {

namespace {

using Steady = std::chrono::steady_clock;

// Whole seconds are shown in seconds, anything else in milliseconds: 60000 gives "60 s", 1500
// gives "1500 ms".
std::string seconds(int ms)
{
    if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
    return std::to_string(ms) + " ms";
}

// For standard error: the counts and the connection.
std::string stateAndCounts(const UplinkCounts& c)
{
    return formatCounts(c) + " connection:" + std::string(connectionStateName(c.state)) +
           " logins:" + std::to_string(c.connects);
}

} // namespace

std::string_view connectionStateName(ConnectionState state)
{
    switch (state) {
    case ConnectionState::Connecting:
        return "connecting";
    case ConnectionState::LoggingIn:
        return "logging-in";
    case ConnectionState::Connected:
        return "connected";
    case ConnectionState::Waiting:
        return "waiting";
    case ConnectionState::Stopped:
        return "stopped";
    }
    // Reached only by a value outside the five enumerators; the switch has no default, so a
    // compiler can warn when an enumerator is added without a case.
    return "unknown";
}

std::string formatCounts(const UplinkCounts& c)
{
    return "frames:" + std::to_string(c.frames) + " sent:" + std::to_string(c.sent) +
           " limited:" + std::to_string(c.rateLimited) + " filtered:" + std::to_string(c.filtered) +
           " dropped:" + std::to_string(c.dropped);
}

Uplink::Uplink(UplinkSettings settings, const live::Clock& clock, Log log, bool verbose)
    : settings_(std::move(settings)), clock_(clock), log_(std::move(log)), verbose_(verbose),
      forwarder_(settings_.callsign, settings_.positionIntervalMs), queue_(settings_.queueCapacity)
{
}

Uplink::~Uplink()
{
    stop();
}

void Uplink::start()
{
    // A second start while the thread exists does nothing. After stop() the thread is joined and
    // stopping_ stays true, so a new run would end at once.
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
}

void Uplink::stop()
{
    {
        std::lock_guard lock(stopMutex_);
        // The flag is set under the same mutex that pause() waits on, so the wait's predicate
        // cannot miss the notify that follows.
        stopping_ = true;
    }
    stopSignal_.notify_all();
    queue_.close();
    if (thread_.joinable()) thread_.join();
}

bool Uplink::stopRequested()
{
    std::lock_guard lock(stopMutex_);
    return stopping_;
}

bool Uplink::pause(int ms)
{
    std::unique_lock lock(stopMutex_);
    // With a predicate, wait_for returns the predicate's value, which is true when stopping. The
    // negation gives true only when the whole pause passed without a stop.
    return !stopSignal_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_; });
}

void Uplink::consume(const live::Record& record)
{
    // Every decoded frame is counted, including frames the forwarder then does not carry.
    if (std::holds_alternative<fanet::Frame>(record.decoded)) ++frames_;
    // The same time goes to the forwarder, so rate limiting goes by the record's own time where it
    // has one.
    const live::TimeMs now = record.time ? *record.time : clock_.now();
    switch (forwarder_.consider(record, now, packet_)) {
    case Verdict::Packet:
        queue_.push(std::move(packet_));
        // The moved-from string is left in an unspecified state, so it is cleared before the next
        // consider writes to it.
        packet_.clear();
        // Counts pushes, including packets a full queue later drops; those are counted by the
        // queue itself.
        ++queued_;
        break;
    case Verdict::Filtered:
        ++filtered_;
        break;
    case Verdict::RateLimited:
        ++rateLimited_;
        break;
    case Verdict::NotCarried:
        break;
    }
}

UplinkCounts Uplink::counts() const
{
    // Each field is read from its own atomic, so the snapshot's values may come from slightly
    // different moments.
    UplinkCounts c;
    c.frames = frames_;
    c.queued = queued_;
    c.sent = sent_;
    c.dropped = queue_.dropped();
    c.filtered = filtered_;
    c.rateLimited = rateLimited_;
    c.connects = connects_;
    c.state = state_;
    return c;
}

void Uplink::setState(ConnectionState state)
{
    state_ = state;
}

bool Uplink::sendLine(AprsSocket& socket, const std::string& packet)
{
    std::string line;
    // Two more bytes for the CR LF.
    line.reserve(packet.size() + 2);
    line.append(packet).append("\r\n");
    // Any result other than Ok returns false, and the session loop ends on that false.
    std::string error;
    // A server that takes nothing for this long is as good as gone.
    if (socket.send(line, std::min(settings_.silenceMs, 20000), error) == AprsSocket::Io::Ok) return true;
    log_("connection lost: " + error);
    return false;
}

bool Uplink::sendBeacons(AprsSocket& socket)
{
    const live::TimeMs now = clock_.now();
    // The counts are taken once, so the verbose log line and the status packet show the same
    // numbers.
    const UplinkCounts current = counts();
    const std::string facts = "tarvo " + settings_.version + " " + formatCounts(current);
    if (verbose_) log_(stateAndCounts(current));
    // With && the status packet is not tried once the position packet has failed.
    return sendLine(socket, stationPositionPacket(settings_.callsign, settings_.station, now)) &&
           sendLine(socket, stationStatusPacket(settings_.callsign, facts, now));
}

// One connection from connect to its end. True when the server had taken the
// login, so the next pause starts short again.
bool Uplink::session(AprsSocket& socket)
{
    const std::string where = settings_.host + ":" + std::to_string(settings_.port);
    setState(ConnectionState::Connecting);
    std::string error;
    if (!socket.connect(settings_.host, settings_.port, settings_.connectTimeoutMs, error)) {
        log_("cannot connect to " + where + ": " + error);
        return false;
    }
    setState(ConnectionState::LoggingIn);
    if (!sendLine(socket, loginLine(settings_.callsign, settings_.version))) return false;

    const auto silence = std::chrono::milliseconds(settings_.silenceMs);
    const auto connected = Steady::now();
    auto lastHeard = connected;
    // No beacon is due until the login is answered; onLine then sets it to now, so the beacons are
    // the first thing sent after login.
    auto nextBeacon = Steady::time_point::max();
    bool loggedIn = false;
    bool ok = true;
    ServerLines lines;
    char buffer[2048];
    const auto onLine = [&](std::string_view line) {
        // Only the first login answer counts. Later answers fall through to the verbose branch and
        // are only logged.
        if (auto answer = parseLogresp(line); answer && !loggedIn) {
            loggedIn = true;
            // Counts answered logins, whether or not the passcode was verified.
            ++connects_;
            setState(ConnectionState::Connected);
            if (answer->verified)
                log_("logged in to " + where + " as " + settings_.callsign + " (server " + answer->server +
                     ")");
            else
                log_("the server did not verify the passcode of " + settings_.callsign +
                     ": it may drop what this station sends");
            nextBeacon = Steady::now();
        } else if (verbose_) {
            log_("server: " + printableAscii(line));
        }
    };

    while (ok) {
        if (stopRequested()) {
            // What the receive loop handed over before the stop still goes out.
            const auto grace = Steady::now() + std::chrono::milliseconds(settings_.finishGraceMs);
            // The flush runs only while logged in and still able to send, and only until the grace
            // time ends; an empty tryPop ends it at once.
            while (loggedIn && ok && Steady::now() < grace) {
                auto packet = queue_.tryPop();
                if (!packet) break;
                ok = sendLine(socket, *packet);
                if (ok) ++sent_;
            }
            return loggedIn;
        }
        std::size_t got = 0;
        // Before login, receive is given 100 ms so the loop does not spin. After login it is given
        // 0, so reading does not hold up sending; the wait moves to the queue pop below.
        const auto io = socket.receive(buffer, sizeof buffer, got, loggedIn ? 0 : 100, error);
        if (io == AprsSocket::Io::Ok) {
            lastHeard = Steady::now();
            lines.add(std::string_view(buffer, got), onLine);
        } else if (io != AprsSocket::Io::Timeout) {
            log_("connection to " + where + " lost: " + error);
            return loggedIn;
        }
        // Any bytes received reset lastHeard, even part of a line; with silenceMs 60000, a full 60
        // s without a byte ends the session.
        if (Steady::now() - lastHeard > silence) {
            log_("no word from " + where + " for " + seconds(settings_.silenceMs) + ": reconnecting");
            return loggedIn;
        }
        if (!loggedIn) {
            // A server that talks but never answers the login is no use either.
            if (Steady::now() - connected > silence) {
                log_("no answer to the login from " + where + " in " + seconds(settings_.silenceMs));
                // Returning false keeps run from resetting the pause, so it goes on growing.
                return false;
            }
            continue;
        }
        if (Steady::now() >= nextBeacon) {
            ok = sendBeacons(socket);
            // The next beacon is timed from after this send. If the send failed, ok is false and
            // the loop ends.
            nextBeacon = Steady::now() + std::chrono::milliseconds(settings_.beaconMs);
            continue;
        }
        // The 100 ms limit on the wait bounds how long a stop request or a due beacon waits behind
        // an empty queue.
        if (auto packet = queue_.pop(std::chrono::milliseconds(100))) {
            ok = sendLine(socket, *packet);
            if (ok) ++sent_;
        }
    }
    return loggedIn;
}

void Uplink::run()
{
    int pauseMs = settings_.reconnectFirstMs;
    while (!stopRequested()) {
        AprsSocket socket;
        const bool loggedIn = session(socket);
        socket.close();
        if (stopRequested()) break;
        // The pause resets only after a login was answered; failed connects and unanswered logins
        // keep it growing.
        if (loggedIn) pauseMs = settings_.reconnectFirstMs;
        setState(ConnectionState::Waiting);
        log_("retrying in " + seconds(pauseMs));
        if (verbose_) log_(stateAndCounts(counts()));
        // pause returns false when stop() came during the wait.
        if (!pause(pauseMs)) break;
        // Doubling is skipped once pauseMs is over half the maximum, so pauseMs * 2 never goes
        // past the maximum. With the defaults: 5000, 10000, 20000, 40000, 80000, 160000, then
        // 160000 > 150000 gives 300000.
        pauseMs = std::min(settings_.reconnectMaxMs,
                           pauseMs > settings_.reconnectMaxMs / 2 ? settings_.reconnectMaxMs : pauseMs * 2);
    }
    setState(ConnectionState::Stopped);
    if (verbose_) log_(stateAndCounts(counts()));
}

} // namespace tarvo::ogn
