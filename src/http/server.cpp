#include "http/server.h"

#include <asio.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "http/history_route.h"
#include "http/host_check.h"
#include "http/listen_socket.h"
#include "http/request.h"
#include "http/response.h"
#include "http/stream_queue.h"
#include "http/stream_write.h"
#include "net/address.h"

namespace tarvo::http {

namespace {

using asio::ip::tcp;

// A client that sends no complete request head (and body, if it has one) in
// this time is closed, and so is one that has had its answer and does not
// close.
constexpr auto requestTimeout = std::chrono::seconds(10);
// A comment line now and then, so that a stream client that went away is
// noticed even when nothing is received.
constexpr auto heartbeatPeriod = std::chrono::seconds(15);
// After an accept that failed for want of descriptors or memory: the next
// try would fail the same way at once, so the server waits this long.
constexpr auto acceptBackoff = std::chrono::milliseconds(100);
// At most this much goes into one write (or one event, if larger).
constexpr std::size_t eventsPerWrite = 256;
constexpr std::size_t bytesPerWrite = 256 * 1024;
constexpr int streamSendBuffer = 64 * 1024;
// Sockets beyond the clients', for 503 answers: each is closed as soon as
// its answer is written.
constexpr std::size_t refusalRoom = 4;
constexpr std::size_t leastSockets = 8;

// Failures of one connection that went away before it was accepted: the
// next one may be fine.
bool passing(const asio::error_code& ec)
{
    return ec == asio::error::connection_aborted || ec == asio::error::interrupted ||
           ec == asio::error::would_block || ec == asio::error::try_again ||
           ec == asio::error::connection_reset;
}

} // namespace

class Server::Impl {
  public:
    class Connection;

    explicit Impl(const ServerOptions& options)
        : options_(options), acceptor_(io_), heartbeat_(io_), backoff_(io_)
    {
        if (options.send)
            send_.emplace(SendGate::Options{options.sendToken, options.sendsPerMinute}, options.send);
        // Well below the open-file limit: the log is opened for every line,
        // and must find a descriptor however many clients knock.
        const std::size_t limit = options.openFileLimit > 0 ? options.openFileLimit : openFileLimit();
        const std::size_t clients = std::max<std::size_t>(options.maxClients, 1);
        socketLimit_ = std::min(std::max(limit / 4, leastSockets), clients + refusalRoom);
        clientLimit_ = std::min(socketLimit_ - refusalRoom, clients);
        // Streams keep their share of the clients when the limit cuts them.
        streamLimit_ = std::clamp(options.maxStreams * clientLimit_ / clients, std::size_t{1}, clientLimit_);
    }

    ~Impl() { stopping_ = true; }

    bool listen(std::string& error)
    {
        asio::error_code ec;
        // The one name taken: what it stands for needs no resolver.
        const std::string text =
            options_.address == "localhost" ? std::string("127.0.0.1") : options_.address;
        const asio::ip::address address = asio::ip::make_address(text, ec);
        if (ec) {
            error = "--http: '" + options_.address + "' is no IP address";
            return false;
        }
        const tcp::endpoint endpoint(address, options_.port);
        const std::string where = net::formatAddress(options_.address, options_.port);
        acceptor_.open(endpoint.protocol(), ec);
        if (!ec && reuseListenAddress()) acceptor_.set_option(tcp::acceptor::reuse_address(true), ec);
        if (!ec) acceptor_.bind(endpoint, ec);
        if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
        if (ec) {
            error = "--http: cannot listen on " + where + ": " + ec.message();
            return false;
        }
        port_ = acceptor_.local_endpoint(ec).port();
        hosts_ = HostCheck(options_.address, port_, options_.hostNames);
        return true;
    }

    void run()
    {
        armAccept();
        scheduleHeartbeat();
        thread_ = std::thread([this] { io_.run(); });
    }

    void stop()
    {
        if (!thread_.joinable()) return;
        // The connections close with the io_context that holds them.
        io_.stop();
        thread_.join();
    }

    void publishEvent(Event event, bool snapshot)
    {
        {
            std::lock_guard lock(queuesMutex_);
            for (auto& queue : queues_)
                if (snapshot)
                    queue->pushSnapshot(event);
                else
                    queue->push(event);
        }
        // One wake-up for a burst of events.
        if (!wakePending_.exchange(true))
            asio::post(io_, [this] {
                wakePending_ = false;
                pumpAll();
            });
    }

    void publishSnapshot(Event json)
    {
        std::lock_guard lock(snapshotMutex_);
        snapshot_ = std::move(json);
    }

    void publishDocuments(std::vector<Server::PublishedDocument> documents)
    {
        std::lock_guard lock(snapshotMutex_);
        for (auto& d : documents)
            documents_[d.path] = Document{std::move(d.contentType), std::move(d.body)};
    }

    std::optional<Document> document(const std::string& path) const
    {
        std::lock_guard lock(snapshotMutex_);
        const auto it = documents_.find(path);
        if (it == documents_.end()) return std::nullopt;
        return it->second;
    }

    Event snapshot() const
    {
        std::lock_guard lock(snapshotMutex_);
        return snapshot_;
    }

    std::shared_ptr<StreamQueue> addStream()
    {
        auto queue = std::make_shared<StreamQueue>(options_.streamQueue, options_.streamQueueBytes);
        std::lock_guard lock(queuesMutex_);
        queues_.push_back(queue);
        return queue;
    }

    void removeStream(const std::shared_ptr<StreamQueue>& queue)
    {
        std::lock_guard lock(queuesMutex_);
        std::erase(queues_, queue);
    }

    ServerStats stats() const
    {
        ServerStats s;
        s.connections = connections_;
        s.refused = refused_;
        s.evicted = evicted_;
        s.droppedClients = droppedClients_;
        s.bytesSent = bytesSent_;
        s.acceptErrors = acceptErrors_;
        s.sockets = sockets_;
        s.peakSockets = peakSockets_;
        s.socketLimit = socketLimit_;
        std::lock_guard lock(queuesMutex_);
        s.streamClients = queues_.size();
        for (const auto& queue : queues_)
            s.queuedBytes += queue->bytes();
        return s;
    }

    std::uint16_t port() const { return port_; }

  private:
    friend class Connection;

    void armAccept();
    void admit(tcp::socket socket);
    bool evictOne();
    void pumpAll();
    void scheduleHeartbeat()
    {
        heartbeat_.expires_after(heartbeatPeriod);
        heartbeat_.async_wait([this](const asio::error_code& ec) {
            if (ec) return;
            publishEvent(std::make_shared<const std::string>(": keep-alive\n\n"), false);
            scheduleHeartbeat();
        });
    }

    const ServerOptions options_;
    std::size_t socketLimit_ = 0; // connections open at once, 503s included
    std::size_t clientLimit_ = 0; // connections served at once
    std::size_t streamLimit_ = 0; // of those, streams
    HostCheck hosts_;
    std::optional<SendGate> send_; // on the server's thread only

    mutable std::mutex snapshotMutex_;
    Event snapshot_;
    std::map<std::string, Document> documents_; // under snapshotMutex_ too

    mutable std::mutex queuesMutex_;
    std::vector<std::shared_ptr<StreamQueue>> queues_;
    std::atomic<bool> wakePending_{false};

    // The server thread's own: stream connections to pump, every open
    // connection oldest first, how many are served and how many stream.
    std::list<std::weak_ptr<Connection>> streams_;
    std::list<Connection*> open_;
    std::size_t served_ = 0;
    std::size_t streaming_ = 0;
    bool accepting_ = false;
    bool backingOff_ = false;
    bool stopping_ = false;

    std::atomic<std::uint64_t> connections_{0};
    std::atomic<std::uint64_t> refused_{0};
    std::atomic<std::uint64_t> evicted_{0};
    std::atomic<std::uint64_t> droppedClients_{0};
    std::atomic<std::uint64_t> bytesSent_{0};
    std::atomic<std::uint64_t> acceptErrors_{0};
    std::atomic<std::uint64_t> sockets_{0};
    std::atomic<std::uint64_t> peakSockets_{0};

    // Declared after everything above, so destroyed before it: the
    // connections its pending handlers hold still find the queues and counters.
    asio::io_context io_;
    tcp::acceptor acceptor_;
    asio::steady_timer heartbeat_;
    asio::steady_timer backoff_;
    std::thread thread_;
    std::uint16_t port_ = 0;
};

// One client, from its request to the end of its answer or its stream.
class Server::Impl::Connection : public std::enable_shared_from_this<Connection> {
  public:
    enum class Phase {
        Reading,   // no whole request yet
        Answering, // the answer is being written
        Lingering, // answered; waiting for the client to close
        Streaming, // an event stream
        Refusing,  // a 503 for want of room, closed once written
    };

    Connection(Impl& server, tcp::socket socket)
        : server_(server), socket_(std::move(socket)), deadline_(server.io_)
    {
        server_.open_.push_back(this);
        place_ = std::prev(server_.open_.end());
        const std::uint64_t sockets = ++server_.sockets_;
        if (sockets > server_.peakSockets_) server_.peakSockets_ = sockets;
    }
    ~Connection() { release(); }

    Phase phase() const { return phase_; }

    void start()
    {
        ++server_.served_;
        deadline_.expires_after(requestTimeout);
        deadline_.async_wait([self = shared_from_this()](const asio::error_code& ec) {
            if (!ec && self->phase_ != Phase::Streaming) self->close();
        });
        readHead();
    }

    // Answers 503 at once and closes: every client's place is busy.
    void refuse()
    {
        phase_ = Phase::Refusing;
        ++server_.refused_;
        send(errorReply(503));
    }

    // Writes what the stream's queue holds; drops a client that fell too
    // far behind.
    void pump()
    {
        if (closed_ || !queue_) return;
        // Checked while a write is still pending too: that is the client
        // that stopped reading.
        if (queue_->overflowed()) {
            ++server_.droppedClients_;
            reset();
            if (server_.options_.notice)
                server_.options_.notice(
                    "live map: a stream client fell more than " + std::to_string(queue_->maxBytes() / 1024) +
                    " KiB or " + std::to_string(queue_->maxEvents()) + " events behind and was dropped");
            return;
        }
        writeQueued(socket_, *queue_, pending_, writing_, eventsPerWrite, bytesPerWrite,
                    [self = shared_from_this()](const asio::error_code& ec, std::size_t written) {
                        self->server_.bytesSent_ += written;
                        if (ec) {
                            self->close();
                            return;
                        }
                        self->pump();
                    });
    }

    // Closed without a goodbye: what the kernel still holds for it is
    // thrown away at once.
    void reset()
    {
        asio::error_code ec;
        socket_.set_option(asio::socket_base::linger(true, 0), ec);
        close();
    }

    void close()
    {
        if (closed_) return;
        asio::error_code ec;
        deadline_.cancel();
        socket_.shutdown(tcp::socket::shutdown_both, ec);
        socket_.close(ec);
        release();
    }

  private:
    // Gives back the connection's place: once, when its socket closes.
    void release()
    {
        if (closed_) return;
        closed_ = true;
        if (queue_) server_.removeStream(queue_);
        if (phase_ == Phase::Streaming) --server_.streaming_;
        if (phase_ != Phase::Refusing) --server_.served_;
        server_.open_.erase(place_);
        --server_.sockets_;
        // A place is free: accepting may go on (not while the server is
        // being taken down).
        if (!server_.stopping_) server_.armAccept();
    }

    void readHead()
    {
        socket_.async_read_some(
            asio::buffer(chunk_), [self = shared_from_this()](const asio::error_code& ec, std::size_t n) {
                if (ec || self->closed_) {
                    self->close();
                    return;
                }
                self->head_.append(self->chunk_.data(), n);
                const HeadScan scan = scanHead(self->head_);
                if (scan.state == HeadScan::State::Incomplete) {
                    self->readHead();
                    return;
                }
                self->phase_ = Phase::Answering;
                if (scan.state == HeadScan::State::TooLarge) {
                    self->send(errorReply(431));
                    return;
                }
                const std::string_view head = std::string_view(self->head_).substr(0, scan.length);
                const auto request = parseRequestHead(head);
                if (request && self->sendRequest(*request, head.size())) return;
                if (request && self->historyRequest(*request)) return;
                self->send(respond(request, self->server_.hosts_, self->server_.snapshot(),
                                   [self](const std::string& path) { return self->server_.document(path); }));
            });
    }

    // A request to POST /api/send from a host this server answers, when
    // sending is on: refused on its head alone, or its body read (within
    // the request's time limit) and then answered. False for any other
    // request.
    bool sendRequest(const Request& request, std::size_t headLength)
    {
        if (!server_.send_ || request.path != sendPath) return false;
        const auto authority = parseAuthority(request.authority);
        if (!authority || !server_.hosts_.allows(*authority)) return false;
        if (auto refusal = server_.send_->admit(request, nowMs())) {
            send(std::move(*refusal));
            return true;
        }
        // What came with the head, up to the length announced; a pipelined
        // request after it is not read.
        bodyLength_ = static_cast<std::size_t>(request.contentLength);
        head_.erase(0, headLength);
        if (head_.size() > bodyLength_) head_.resize(bodyLength_);
        // Still reading: a newcomer may take its place, as from a slow head.
        phase_ = Phase::Reading;
        readBody();
        return true;
    }

    // A GET or HEAD of a history route from a host this server answers,
    // when the run has a store: handed to the store's reader, whose answer
    // comes back to this thread; until then the connection waits, within
    // the request's time limit. False for any other request.
    bool historyRequest(const Request& request)
    {
        if (!server_.options_.history || !isHistoryPath(request.path)) return false;
        if (request.method != "GET" && request.method != "HEAD") return false;
        if (request.lengthUnknown || request.contentLength > 0) return false;
        const auto authority = parseAuthority(request.authority);
        if (!authority || !server_.hosts_.allows(*authority)) return false;
        const bool head = request.method == "HEAD";
        // The connection moves into the posted handler, so that the last
        // hold on it is let go on this thread, never on the reader's.
        server_.options_.history(request, [self = shared_from_this(), head](HistoryAnswer answer) mutable {
            if (!self) return; // answered once already
            asio::io_context& io = self->server_.io_;
            asio::post(io, [self = std::move(self), head, answer = std::move(answer)]() mutable {
                if (self->closed_) return;
                Reply reply = bodyReply(answer.status, "application/json", std::move(answer.body));
                if (head) reply.body = {};
                self->send(std::move(reply));
            });
        });
        return true;
    }

    void readBody()
    {
        if (head_.size() >= bodyLength_) {
            send(server_.send_->finish(head_, nowMs()));
            return;
        }
        const std::size_t want = std::min(chunk_.size(), bodyLength_ - head_.size());
        socket_.async_read_some(asio::buffer(chunk_.data(), want),
                                [self = shared_from_this()](const asio::error_code& ec, std::size_t n) {
                                    if (ec || self->closed_) {
                                        self->close();
                                        return;
                                    }
                                    self->head_.append(self->chunk_.data(), n);
                                    self->readBody();
                                });
    }

    static std::int64_t nowMs()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    void send(Reply reply)
    {
        if (reply.stream && server_.streaming_ >= server_.streamLimit_) {
            // Every stream place is taken: page loads keep theirs.
            ++server_.refused_;
            reply = errorReply(503);
        }
        if (reply.stream) {
            // Counted now, so a second stream request cannot slip in while
            // this head is written.
            phase_ = Phase::Streaming;
            ++server_.streaming_;
            deadline_.cancel();
        }
        reply_ = std::move(reply);
        const std::array<asio::const_buffer, 2> buffers{asio::buffer(reply_.head), asio::buffer(reply_.body)};
        asio::async_write(
            socket_, buffers, [self = shared_from_this()](const asio::error_code& ec, std::size_t written) {
                self->server_.bytesSent_ += written;
                if (ec || self->closed_) {
                    self->close();
                    return;
                }
                if (self->phase_ == Phase::Refusing) {
                    self->closeAfterRefusal();
                    return;
                }
                if (!self->reply_.stream) {
                    self->finish();
                    return;
                }
                // Little kept in the kernel for a stream: a client that stops
                // reading shows in its queue soon, not megabytes later.
                asio::error_code ignored;
                self->socket_.set_option(asio::socket_base::send_buffer_size(streamSendBuffer), ignored);
                self->queue_ = self->server_.addStream();
                self->server_.streams_.push_back(self);
                // Tells the browser how soon to come back after a drop.
                self->queue_->push(std::make_shared<const std::string>("retry: 2000\n\n"));
                self->pump();
                self->watchClose();
            });
    }

    // A refused connection holds a descriptor only while its answer is
    // written. What the client has sent by now is read first, so that the
    // close does not reset the connection before the answer is read.
    void closeAfterRefusal()
    {
        asio::error_code ec;
        socket_.non_blocking(true, ec);
        for (int reads = 0; reads < 8 && !ec; ++reads)
            socket_.read_some(asio::buffer(chunk_), ec);
        socket_.shutdown(tcp::socket::shutdown_send, ec);
        close();
    }

    // Ends an answered request: no more to send; the client closes first,
    // or the time-out does, so the response is read whole. Until then the
    // place may be taken by a newcomer.
    void finish()
    {
        phase_ = Phase::Lingering;
        asio::error_code ec;
        socket_.shutdown(tcp::socket::shutdown_send, ec);
        deadline_.expires_after(requestTimeout);
        deadline_.async_wait([self = shared_from_this()](const asio::error_code& e) {
            if (!e) self->close();
        });
        watchClose();
    }

    // Reads (and ignores) until the client closes.
    void watchClose()
    {
        socket_.async_read_some(asio::buffer(chunk_),
                                [self = shared_from_this()](const asio::error_code& ec, std::size_t) {
                                    if (ec) {
                                        self->close();
                                        return;
                                    }
                                    if (!self->closed_) self->watchClose();
                                });
    }

    Impl& server_;
    tcp::socket socket_;
    asio::steady_timer deadline_;
    std::list<Connection*>::iterator place_;
    Phase phase_ = Phase::Reading;
    std::array<char, 2048> chunk_{};
    std::string head_;           // the request's head; then its body
    std::size_t bodyLength_ = 0; // of a request to send
    Reply reply_;
    std::shared_ptr<StreamQueue> queue_;
    std::vector<Event> pending_;
    bool writing_ = false;
    bool closed_ = false;
};

void Server::Impl::armAccept()
{
    if (accepting_ || backingOff_ || !acceptor_.is_open() || sockets_ >= socketLimit_) return;
    accepting_ = true;
    acceptor_.async_accept([this](const asio::error_code& ec, tcp::socket socket) {
        accepting_ = false;
        if (ec == asio::error::operation_aborted || !acceptor_.is_open()) return;
        if (ec) {
            ++acceptErrors_;
            if (passing(ec)) {
                armAccept();
                return;
            }
            // Out of descriptors or memory: trying again at once would fail
            // the same way, over and over, at a full core.
            backingOff_ = true;
            backoff_.expires_after(acceptBackoff);
            backoff_.async_wait([this](const asio::error_code& e) {
                backingOff_ = false;
                if (!e) armAccept();
            });
            return;
        }
        ++connections_;
        admit(std::move(socket));
        armAccept();
    });
}

void Server::Impl::admit(tcp::socket socket)
{
    // Room is made before the newcomer counts, so it is never the one evicted.
    const bool room = served_ < clientLimit_ || evictOne();
    auto connection = std::make_shared<Connection>(*this, std::move(socket));
    if (room)
        connection->start();
    else
        connection->refuse();
}

bool Server::Impl::evictOne()
{
    // The oldest that holds a place without using it: no request yet, or
    // its answer written and the close not yet come.
    for (Connection* connection : open_) {
        const auto phase = connection->phase();
        if (phase == Connection::Phase::Reading || phase == Connection::Phase::Lingering) {
            ++evicted_;
            // Keeps it alive through the close's bookkeeping.
            const auto keep = connection->shared_from_this();
            keep->reset();
            return true;
        }
    }
    return false;
}

void Server::Impl::pumpAll()
{
    for (auto it = streams_.begin(); it != streams_.end();) {
        if (auto connection = it->lock()) {
            connection->pump();
            ++it;
        } else {
            it = streams_.erase(it);
        }
    }
}

Server::Server() = default;

Server::~Server()
{
    stop();
}

bool Server::start(const ServerOptions& options, std::string& error)
{
    impl_ = std::make_unique<Impl>(options);
    if (!impl_->listen(error)) {
        impl_.reset();
        return false;
    }
    impl_->run();
    return true;
}

void Server::stop()
{
    if (impl_) impl_->stop();
    impl_.reset();
}

std::uint16_t Server::port() const
{
    return impl_ ? impl_->port() : 0;
}

void Server::publishDocuments(std::vector<PublishedDocument> documents)
{
    if (impl_) impl_->publishDocuments(std::move(documents));
}

void Server::publishSnapshot(std::shared_ptr<const std::string> json)
{
    if (impl_) impl_->publishSnapshot(std::move(json));
}

void Server::publishEvent(std::shared_ptr<const std::string> event)
{
    if (impl_) impl_->publishEvent(std::move(event), false);
}

void Server::publishSnapshotEvent(std::shared_ptr<const std::string> event)
{
    if (impl_) impl_->publishEvent(std::move(event), true);
}

ServerStats Server::stats() const
{
    return impl_ ? impl_->stats() : ServerStats{};
}

} // namespace tarvo::http
