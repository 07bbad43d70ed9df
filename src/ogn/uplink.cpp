#include "ogn/uplink.h"

#include <asio/connect.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/write.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "net/address.h"
#include "ogn/packet.h"
#include "ogn/server_lines.h"

namespace tarvo::ogn {

namespace {

using Steady = std::chrono::steady_clock;
using asio::ip::tcp;

std::string seconds(int ms)
{
    return net::formatPause(ms);
}

ConnectionState connectionState(net::LinkState state)
{
    switch (state) {
    case net::LinkState::Connecting:
        return ConnectionState::Connecting;
    case net::LinkState::Handshake:
        return ConnectionState::LoggingIn;
    case net::LinkState::Connected:
        return ConnectionState::Connected;
    case net::LinkState::Waiting:
        return ConnectionState::Waiting;
    case net::LinkState::Stopped:
        break;
    }
    return ConnectionState::Stopped;
}

// For standard error: the counts and the connection.
std::string stateAndCounts(const UplinkCounts& c)
{
    return formatCounts(c) + " connection:" + std::string(connectionStateName(c.state)) +
           " logins:" + std::to_string(c.connects);
}

// At most this much goes into one write: packets that pile up during a
// slow moment go out together, and a cut connection loses little.
constexpr std::size_t writeBatchBytes = 16 * 1024;
// A few seconds of a full-rate receiver's packets; plenty for any link.
constexpr int sendBufferBytes = 32 * 1024;

// A name lookup on a thread of its own. The system's resolver cannot be
// interrupted, so a stopping uplink abandons it rather than waiting: the
// thread ends whenever the lookup does and then delivers nothing.
class Lookup {
  public:
    using Done = std::function<void(const asio::error_code&, const tcp::resolver::results_type&)>;

    // `done` runs on `io`'s thread unless abandon() came first.
    static std::shared_ptr<Lookup> start(asio::io_context& io, std::string host, std::uint16_t port,
                                         Done done)
    {
        auto lookup = std::shared_ptr<Lookup>(new Lookup(io, std::move(done)));
        std::thread([lookup, host = std::move(host), port] {
            asio::io_context own;
            tcp::resolver resolver(own);
            asio::error_code ec;
            auto found = resolver.resolve(host, std::to_string(port), ec);
            lookup->deliver(ec, std::move(found));
        }).detach();
        return lookup;
    }

    void abandon()
    {
        std::lock_guard lock(mutex_);
        done_ = nullptr;
    }

  private:
    Lookup(asio::io_context& io, Done done) : io_(io), done_(std::move(done)) {}

    void deliver(const asio::error_code& ec, tcp::resolver::results_type found)
    {
        // Under the lock: abandon() either came first or waits until the
        // result is posted into an io_context that is still there.
        std::lock_guard lock(mutex_);
        if (!done_) return;
        asio::post(io_, [done = std::move(done_), ec, found = std::move(found)] { done(ec, found); });
    }

    asio::io_context& io_;
    std::mutex mutex_;
    Done done_;
};

} // namespace

// The connections to the APRS-IS server, run by the uplink's link. Everything
// here runs on the link's thread inside io_.run(), except notify(), which
// posts to it. Each connection has a number; a handler of an earlier one
// finds the number changed and does nothing.
class Uplink::Transport final : public net::LinkTransport {
  public:
    explicit Transport(Uplink& up)
        : up_(up), where_(net::formatAddress(up.settings_.host, up.settings_.port)), socket_(io_),
          connectTimer_(io_), watchTimer_(io_), beaconTimer_(io_), graceTimer_(io_)
    {
    }

    ~Transport() override { abandonLookup(); }

    // One connection, until it ends; the link pauses between them.
    void connection(net::OutboundLink&) override
    {
        io_.restart();
        work_.emplace(io_.get_executor()); // a name lookup posts from its own thread
        asio::post(io_, [this] { connect(); });
        io_.run();
    }

    // From the receive loop (a packet is queued) or a stop. One wake-up per
    // burst; it looks at the link's flag when it runs, so a stop is never
    // missed behind a pending wake-up.
    void notify() override
    {
        if (!wakePending_.exchange(true))
            asio::post(io_, [this] {
                wakePending_ = false;
                if (up_.link_.stopping() && !stopping_)
                    beginStop();
                else
                    writeMore();
            });
    }

    void waiting() override
    {
        if (up_.verbose_) up_.log_(stateAndCounts(up_.counts()));
    }

    void stopped() override
    {
        if (up_.verbose_) up_.log_(stateAndCounts(up_.counts()));
    }

  private:
    enum class Phase { Idle, Connecting, Open, Finishing, Done };

    void connect()
    {
        if (stopping_) return;
        const unsigned id = ++connection_;
        phase_ = Phase::Connecting;
        connectTimer_.expires_after(std::chrono::milliseconds(up_.settings_.connectTimeoutMs));
        connectTimer_.async_wait([this, id](const asio::error_code& ec) {
            if (ec || id != connection_) return;
            endConnection("cannot connect to " + where_ + ": no answer within " +
                          seconds(up_.settings_.connectTimeoutMs));
        });
        asio::error_code ec;
        const auto address = asio::ip::make_address(up_.settings_.host, ec);
        if (!ec) {
            socket_.async_connect(tcp::endpoint(address, up_.settings_.port),
                                  [this, id](const asio::error_code& error) { connected(id, error); });
            if (up_.verbose_) up_.log_("connecting to " + where_);
            return;
        }
        if (up_.verbose_) up_.log_("connecting to " + where_ + " (looking up the name)");
        lookup_ = Lookup::start(
            io_, up_.settings_.host, up_.settings_.port,
            [this, id](const asio::error_code& error, const tcp::resolver::results_type& found) {
                if (id != connection_) return;
                lookup_.reset();
                if (error) {
                    endConnection("cannot connect to " + where_ + ": cannot resolve '" + up_.settings_.host +
                                  "': " + error.message());
                    return;
                }
                asio::async_connect(
                    socket_, found,
                    [this, id](const asio::error_code& e, const tcp::endpoint&) { connected(id, e); });
            });
    }

    void connected(unsigned id, const asio::error_code& ec)
    {
        if (id != connection_) return;
        if (ec) {
            endConnection("cannot connect to " + where_ + ": " + ec.message());
            return;
        }
        connectTimer_.cancel();
        // Packets wait in the uplink's own queue, where they are bounded,
        // counted and dropped when stale, not in megabytes of system buffer
        // that a dead connection loses unseen.
        asio::error_code ignored;
        socket_.set_option(asio::socket_base::send_buffer_size(sendBufferBytes), ignored);
        socket_.non_blocking(true, ignored); // writeMore's first try never waits
        phase_ = Phase::Open;
        up_.link_.setState(net::LinkState::Handshake);
        connectedAt_ = lastHeard_ = Steady::now();
        loggedIn_ = false;
        loginSent_ = false;
        lines_.clear();
        read(id);
        watch(id);
        writeMore();
    }

    void read(unsigned id)
    {
        socket_.async_read_some(
            asio::buffer(readBuffer_), [this, id](const asio::error_code& ec, std::size_t n) {
                if (id != connection_) return;
                if (ec) {
                    endConnection("connection to " + where_ + " lost: " +
                                  (ec == asio::error::eof ? std::string("the server closed the connection")
                                                          : ec.message()));
                    return;
                }
                lastHeard_ = Steady::now();
                lines_.add(std::string_view(readBuffer_.data(), n),
                           [this, id](std::string_view line) { heard(id, line); });
                if (id == connection_) read(id);
            });
    }

    void heard(unsigned id, std::string_view line)
    {
        if (id != connection_) return;
        auto answer = parseLogresp(line);
        if (!answer || loggedIn_) {
            if (up_.verbose_) up_.log_("server: " + printableAscii(line));
            return;
        }
        loggedIn_ = true;
        up_.link_.accepted();
        if (answer->verified)
            up_.log_("logged in to " + where_ + " as " + up_.settings_.callsign + " (server " +
                     answer->server + ")");
        else
            up_.log_("the server did not verify the passcode of " + up_.settings_.callsign +
                     ": it may drop what this station sends");
        beaconDue_ = true;
        scheduleBeacon(id);
        writeMore();
    }

    void scheduleBeacon(unsigned id)
    {
        beaconTimer_.expires_after(std::chrono::milliseconds(up_.settings_.beaconMs));
        beaconTimer_.async_wait([this, id](const asio::error_code& ec) {
            if (ec || id != connection_) return;
            beaconDue_ = true;
            scheduleBeacon(id);
            writeMore();
        });
    }

    // A server that says nothing for silenceMs is gone; one that talks but
    // never answers the login is no use either, nor one that takes nothing
    // of a write for writePatienceMs.
    void watch(unsigned id)
    {
        const auto silence = std::chrono::milliseconds(up_.settings_.silenceMs);
        const auto patience = std::chrono::milliseconds(writePatienceMs());
        auto due = lastHeard_ + silence;
        if (!loggedIn_) due = std::min(due, connectedAt_ + silence);
        if (writing_) due = std::min(due, writeSince_ + patience);
        watchTimer_.expires_at(due);
        watchTimer_.async_wait([this, id, silence, patience](const asio::error_code& ec) {
            if (ec || id != connection_) return;
            const auto now = Steady::now();
            if (writing_ && now - writeSince_ >= patience)
                endConnection("connection to " + where_ + " lost: nothing taken for " +
                              seconds(writePatienceMs()));
            else if (now - lastHeard_ >= silence)
                endConnection("no word from " + where_ + " for " + seconds(up_.settings_.silenceMs) +
                              ": reconnecting");
            else if (!loggedIn_ && now - connectedAt_ >= silence)
                endConnection("no answer to the login from " + where_ + " in " +
                              seconds(up_.settings_.silenceMs));
            else
                watch(id);
        });
    }

    // A server that takes nothing for this long is as good as gone.
    int writePatienceMs() const { return std::min(up_.settings_.silenceMs, 20000); }

    // Fills out_ with what goes next: the login, then the station's beacons
    // when due, then queued packets (those that waited too long dropped).
    void fill()
    {
        out_.clear();
        outPackets_ = 0;
        outBytes_ = 0;
        if (!loginSent_) {
            out_.append(loginLine(up_.settings_.callsign, up_.settings_.version)).append("\r\n");
            loginSent_ = true;
            return;
        }
        if (!loggedIn_) return;
        const record::TimeMs now = up_.clock_.now();
        if (beaconDue_ && !stopping_) {
            beaconDue_ = false;
            const UplinkCounts current = up_.counts();
            if (up_.verbose_) up_.log_(stateAndCounts(current));
            const std::string facts = "tarvo " + up_.settings_.version + " " + formatCounts(current);
            out_.append(stationPositionPacket(up_.settings_.callsign, up_.settings_.station, now))
                .append("\r\n");
            out_.append(stationStatusPacket(up_.settings_.callsign, facts, now)).append("\r\n");
        }
        while (out_.size() < writeBatchBytes) {
            auto queued = up_.link_.take();
            if (!queued) break;
            if (now - queued->at > up_.settings_.maxQueuedMs) {
                ++up_.stale_;
                continue;
            }
            out_.append(queued->data).append("\r\n");
            ++outPackets_;
            outBytes_ += queued->data.size() + 2;
        }
    }

    // Writes what is ready unless a write is under way. Most writes fit into
    // the socket at once and go out here; only the rest waits for room.
    void writeMore()
    {
        if (writing_ || (phase_ != Phase::Open && phase_ != Phase::Finishing)) return;
        while (true) {
            fill();
            if (out_.empty()) {
                if (phase_ == Phase::Finishing) closeAll();
                return;
            }
            asio::error_code ec;
            const std::size_t done = socket_.write_some(asio::buffer(out_), ec);
            if (ec && ec != asio::error::would_block) {
                endConnection("connection to " + where_ + " lost: " + ec.message());
                return;
            }
            if (!ec && done == out_.size()) {
                up_.link_.sent(outPackets_, outBytes_);
                continue;
            }
            out_.erase(0, ec ? 0 : done);
            break;
        }
        const unsigned id = connection_;
        writing_ = true;
        writeSince_ = Steady::now();
        watch(id);
        asio::async_write(socket_, asio::buffer(out_), [this, id](const asio::error_code& ec, std::size_t) {
            if (id != connection_) return;
            writing_ = false;
            if (ec) {
                endConnection("connection to " + where_ + " lost: " + ec.message());
                return;
            }
            up_.link_.sent(outPackets_, outBytes_);
            writeMore();
        });
    }

    // The connection is over: closed, and io_.run() returns; the link
    // either stops or tries again after its pause.
    void endConnection(const std::string& why)
    {
        up_.log_(why);
        if (stopping_) {
            closeAll();
            return;
        }
        closeConnection();
        phase_ = Phase::Idle;
    }

    // What a stop asks: while logged in, the queued packets get up to
    // finishGraceMs to go out; every other wait ends now.
    void beginStop()
    {
        stopping_ = true;
        if (phase_ == Phase::Open && loggedIn_) {
            phase_ = Phase::Finishing;
            graceTimer_.expires_after(std::chrono::milliseconds(up_.settings_.finishGraceMs));
            graceTimer_.async_wait([this](const asio::error_code& ec) {
                if (!ec) closeAll();
            });
            writeMore();
            return;
        }
        closeAll();
    }

    void closeConnection()
    {
        ++connection_;
        abandonLookup();
        // Cancelled before the close: Wine completes a write that waits for
        // room only when it is cancelled, not when its socket is closed.
        asio::error_code ignored;
        socket_.cancel(ignored);
        socket_.close(ignored);
        connectTimer_.cancel();
        watchTimer_.cancel();
        beaconTimer_.cancel();
        loggedIn_ = false;
        writing_ = false;
        beaconDue_ = false;
        work_.reset();
    }

    // Nothing left waiting: io_.run() returns.
    void closeAll()
    {
        closeConnection();
        graceTimer_.cancel();
        phase_ = Phase::Done;
    }

    void abandonLookup()
    {
        if (lookup_) lookup_->abandon();
        lookup_.reset();
    }

    Uplink& up_;
    const std::string where_;
    asio::io_context io_;
    tcp::socket socket_;
    asio::steady_timer connectTimer_, watchTimer_, beaconTimer_, graceTimer_;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_;
    std::shared_ptr<Lookup> lookup_;
    std::atomic<bool> wakePending_{false};

    Phase phase_ = Phase::Idle;
    unsigned connection_ = 0;
    bool stopping_ = false;
    bool loggedIn_ = false;
    bool loginSent_ = false;
    bool beaconDue_ = false;
    bool writing_ = false;
    Steady::time_point connectedAt_, lastHeard_, writeSince_;
    std::array<char, 2048> readBuffer_{};
    ServerLines lines_;
    std::string out_;              // the write under way
    std::uint64_t outPackets_ = 0; // queued packets in it
    std::uint64_t outBytes_ = 0;   // and their bytes
};

std::string defaultServer()
{
    return net::formatAddress(defaultServerHost, defaultServerPort);
}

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
    return "unknown";
}

std::string formatCounts(const UplinkCounts& c)
{
    return "frames:" + std::to_string(c.frames) + " sent:" + std::to_string(c.sent) +
           " limited:" + std::to_string(c.rateLimited) + " filtered:" + std::to_string(c.filtered) +
           " dropped:" + std::to_string(c.dropped) + " weather-unfit:" + std::to_string(c.unfit) +
           " stale:" + std::to_string(c.stale);
}

Uplink::Uplink(UplinkSettings settings, const record::Clock& clock, Log log, bool verbose)
    : settings_(std::move(settings)), clock_(clock), log_(std::move(log)), verbose_(verbose),
      forwarder_(settings_.callsign, settings_.positionIntervalMs),
      transport_(std::make_unique<Transport>(*this)),
      link_({{settings_.reconnectFirstMs, settings_.reconnectMaxMs, settings_.reconnectJitter},
             {settings_.queueCapacity, settings_.queueBytes}},
            *transport_, log_)
{
}

Uplink::~Uplink()
{
    stop();
}

void Uplink::start()
{
    link_.start();
}

void Uplink::stop()
{
    link_.stop();
}

void Uplink::consume(const record::Record& record)
{
    if (std::holds_alternative<fanet::Frame>(record.decoded)) ++frames_;
    const record::TimeMs now = record.time ? *record.time : clock_.now();
    switch (forwarder_.consider(record, now, packet_)) {
    case Verdict::Packet:
        link_.push(std::move(packet_), clock_.now());
        packet_.clear();
        break;
    case Verdict::Filtered:
        ++filtered_;
        break;
    case Verdict::RateLimited:
        ++rateLimited_;
        break;
    case Verdict::Unfit:
        ++unfit_;
        break;
    case Verdict::NotCarried:
        break;
    }
}

UplinkCounts Uplink::counts() const
{
    const net::LinkCounts link = link_.counts();
    UplinkCounts c;
    c.frames = frames_;
    c.queued = link.queued;
    c.sent = link.sentMessages;
    c.dropped = link.dropped;
    c.filtered = filtered_;
    c.rateLimited = rateLimited_;
    c.unfit = unfit_;
    c.stale = stale_;
    c.connects = link.connects;
    c.state = connectionState(link.state);
    return c;
}

} // namespace tarvo::ogn
