/*
 * Runs the live map's HTTP server on one thread of its own, driven by an asio io_context. The
 * acceptor makes one Connection per socket, unless maxClients are already open. A Connection reads
 * a head, sends its answer, then either finishes or, for /api/stream, registers an event queue and
 * stays open. Other threads publish by pushing onto every queue under queuesMutex_ and posting a
 * single pumpAll, which feeds each stream connection on the server thread. The snapshot is swapped
 * under its own mutex. Server::start runs listen and then run; stop stops the io_context and joins
 * the thread.
 */
#include "http/server.h"

#include <asio.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#include "http/listen_socket.h"
#include "http/request.h"
#include "http/response.h"
#include "live/bounded_queue.h"

namespace tarvo::http {

namespace {

using asio::ip::tcp;
using Event = std::shared_ptr<const std::string>;
using EventQueue = live::BoundedQueue<Event>;

// A client that sends no complete request head in this time is closed, so
// idle connections cannot hold the client slots.
constexpr auto requestTimeout = std::chrono::seconds(10);
// A comment line now and then, so that a stream client that went away is
// noticed even when nothing is received.
constexpr auto heartbeatPeriod = std::chrono::seconds(15);
// At most this many events go into one write.
constexpr std::size_t eventsPerWrite = 256;
// The send buffer size asked for on each stream socket once its head is sent.
constexpr int streamSendBuffer = 64 * 1024;

} // namespace

class Server::Impl {
  public:
    class Connection;

    // io_ is declared before acceptor_ and heartbeat_, so it is already constructed when they are
    // bound to it.
    explicit Impl(const ServerOptions& options) : options_(options), acceptor_(io_), heartbeat_(io_) {}

    bool listen(std::string& error)
    {
        asio::error_code ec;
        // Only a literal IP address is accepted; a host name fails here.
        const asio::ip::address address = asio::ip::make_address(options_.address, ec);
        if (ec) {
            error = "--http: '" + options_.address + "' is no IP address";
            return false;
        }
        const tcp::endpoint endpoint(address, options_.port);
        const std::string where = options_.address + ":" + std::to_string(options_.port);
        acceptor_.open(endpoint.protocol(), ec);
        if (!ec && reuseListenAddress()) acceptor_.set_option(tcp::acceptor::reuse_address(true), ec);
        if (!ec) acceptor_.bind(endpoint, ec);
        if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
        if (ec) {
            error = "--http: cannot listen on " + where + ": " + ec.message();
            return false;
        }
        // With port 0 the system picks a port; it is read back here so port() can report it.
        port_ = acceptor_.local_endpoint(ec).port();
        return true;
    }

    void run()
    {
        // The accept and the timer are queued before the thread starts, so io_.run() has work and
        // does not return at once.
        accept();
        scheduleHeartbeat();
        thread_ = std::thread([this] { io_.run(); });
    }

    void stop()
    {
        // Does nothing when the thread was never started or has already been joined.
        if (!thread_.joinable()) return;
        // The connections close with the io_context that holds them.
        io_.stop();
        // Once the thread is joined, no handler can run while the Impl is destroyed.
        thread_.join();
    }

    // Called from other threads. Each client's queue gets the same shared string, so an event is
    // built once however many clients there are.
    void publishEvent(Event event)
    {
        {
            std::lock_guard lock(queuesMutex_);
            // The push never waits; a queue that cannot take the event reports it through
            // dropped(), and pump drops that client.
            for (auto& queue : queues_)
                queue->push(event);
        }
        // One wake-up for a burst of events.
        if (!wakePending_.exchange(true))
            asio::post(io_, [this] {
                // Cleared before pumping, so an event published while pumpAll runs posts another
                // wake-up instead of being left in a queue.
                wakePending_ = false;
                pumpAll();
            });
    }

    void publishSnapshot(Event json)
    {
        std::lock_guard lock(snapshotMutex_);
        // Readers that already hold the old pointer keep the old snapshot until they drop it.
        snapshot_ = std::move(json);
    }

    Event snapshot() const
    {
        std::lock_guard lock(snapshotMutex_);
        return snapshot_;
    }

    std::shared_ptr<EventQueue> addStream()
    {
        // The queue is built outside the lock; only the registration holds it.
        auto queue = std::make_shared<EventQueue>(options_.streamQueue);
        std::lock_guard lock(queuesMutex_);
        queues_.push_back(queue);
        return queue;
    }

    void removeStream(const std::shared_ptr<EventQueue>& queue)
    {
        std::lock_guard lock(queuesMutex_);
        // Removing a queue that is not in the list changes nothing, so close() and the destructor
        // may both call this.
        std::erase(queues_, queue);
    }

    // The counters are read one at a time without a lock, so together they may come from slightly
    // different moments.
    ServerStats stats() const
    {
        ServerStats s;
        s.connections = connections_;
        s.refused = refused_;
        s.droppedClients = droppedClients_;
        s.bytesSent = bytesSent_;
        std::lock_guard lock(queuesMutex_);
        s.streamClients = queues_.size();
        return s;
    }

    std::uint16_t port() const { return port_; }

  private:
    friend class Connection;

    void accept();
    void pumpAll();
    void scheduleHeartbeat()
    {
        heartbeat_.expires_after(heartbeatPeriod);
        heartbeat_.async_wait([this](const asio::error_code& ec) {
            // An error, as when the timer is cancelled, ends the heartbeat.
            if (ec) return;
            // A line starting with a colon is a comment in an event stream: the browser ignores
            // it, but writing it reveals a client that is gone. It passes through the same queues
            // and drop rule as real events.
            publishEvent(std::make_shared<const std::string>(": keep-alive\n\n"));
            scheduleHeartbeat();
        });
    }

    const ServerOptions options_;

    mutable std::mutex snapshotMutex_;
    Event snapshot_;

    mutable std::mutex queuesMutex_;
    std::vector<std::shared_ptr<EventQueue>> queues_;
    std::atomic<bool> wakePending_{false};

    // The server thread's own: stream connections to pump, open connections.
    std::list<std::weak_ptr<Connection>> streams_;
    // Only the server thread touches it, so it needs no atomic.
    std::size_t open_ = 0;

    std::atomic<std::uint64_t> connections_{0};
    std::atomic<std::uint64_t> refused_{0};
    std::atomic<std::uint64_t> droppedClients_{0};
    std::atomic<std::uint64_t> bytesSent_{0};

    // Declared after everything above, so destroyed before it: the
    // connections its pending handlers hold still find the queues and counters.
    asio::io_context io_;
    tcp::acceptor acceptor_;
    asio::steady_timer heartbeat_;
    std::thread thread_;
    std::uint16_t port_ = 0;
};

// One client, from its request to the end of its answer or its stream.
class Server::Impl::Connection : public std::enable_shared_from_this<Connection> {
  public:
    Connection(Impl& server, tcp::socket socket)
        : server_(server), socket_(std::move(socket)), deadline_(server.io_)
    {
        // Counted from construction, so a refused connection also holds a slot until its 503 has
        // been sent and its socket closed.
        ++server_.open_;
    }
    ~Connection()
    {
        --server_.open_;
        // Covers connections destroyed without going through close().
        if (queue_) server_.removeStream(queue_);
    }

    void start()
    {
        deadline_.expires_after(requestTimeout);
        deadline_.async_wait([self = shared_from_this()](const asio::error_code& ec) {
            // Only a connection that is not a stream is closed. A cancelled wait reports an error
            // and does nothing.
            if (!ec && !self->queue_) self->close();
        });
        readHead();
    }

    // Answers 503 at once: too many clients.
    void refuse() { send(errorReply(503)); }

    // Writes what the stream's queue holds; drops a client that fell too
    // far behind.
    void pump()
    {
        // Nothing to do before the connection becomes a stream, or after it is closed.
        if (closed_ || !queue_) return;
        // Checked while a write is still pending too: that is the client
        // that stopped reading.
        if (queue_->dropped() > 0) {
            ++server_.droppedClients_;
            // Reset, not closed: what the kernel still holds for it is thrown away.
            asio::error_code ec;
            socket_.set_option(asio::socket_base::linger(true, 0), ec);
            close();
            // Runs on the server thread, as ServerOptions documents.
            if (server_.options_.notice)
                server_.options_.notice("live map: a stream client fell more than " +
                                        std::to_string(queue_->capacity()) +
                                        " events behind and was dropped");
            return;
        }
        // Only one write is in flight; its completion handler calls pump again for what queued
        // meanwhile.
        if (writing_) return;
        pending_.clear();
        // Example: with 600 events queued, the writes carry 256, 256 and then 88 events.
        while (pending_.size() < eventsPerWrite) {
            auto event = queue_->tryPop();
            if (!event) break;
            pending_.push_back(std::move(*event));
        }
        if (pending_.empty()) return;
        // The buffers point into the strings held by pending_. pending_ is cleared only when a
        // later pump starts with no write pending, so those strings outlive the write.
        std::vector<asio::const_buffer> buffers;
        buffers.reserve(pending_.size());
        for (const auto& event : pending_)
            buffers.push_back(asio::buffer(*event));
        writing_ = true;
        asio::async_write(socket_, buffers,
                          [self = shared_from_this()](const asio::error_code& ec, std::size_t written) {
                              self->writing_ = false;
                              // On an error, written counts what went out before it.
                              self->server_.bytesSent_ += written;
                              if (ec) {
                                  self->close();
                                  return;
                              }
                              self->pump();
                          });
    }

    void close()
    {
        // Safe to call more than once: timers, pumps and read errors may all reach it.
        if (closed_) return;
        closed_ = true;
        asio::error_code ec;
        // Cancelled so the deadline handler does not run against a closed connection.
        deadline_.cancel();
        socket_.shutdown(tcp::socket::shutdown_both, ec);
        socket_.close(ec);
        // Stops publishEvent filling the queue of a closed connection. Its entry in streams_
        // lapses once the last shared_ptr to it goes.
        if (queue_) server_.removeStream(queue_);
    }

  private:
    void readHead()
    {
        // Reads up to 2048 bytes at a time into chunk_ and appends them to head_.
        socket_.async_read_some(
            asio::buffer(chunk_), [self = shared_from_this()](const asio::error_code& ec, std::size_t n) {
                if (ec) {
                    self->close();
                    return;
                }
                // Bytes past the end of the head, such as a second pipelined request, are ignored.
                self->head_.append(self->chunk_.data(), n);
                const auto length = headLength(self->head_);
                if (!length) {
                    // Checked only while the head is incomplete and after the whole chunk is
                    // appended, so head_ can exceed maxHeadBytes by up to one chunk before the
                    // 431.
                    if (self->head_.size() > maxHeadBytes) {
                        self->send(errorReply(431));
                        return;
                    }
                    self->readHead();
                    return;
                }
                const auto request = parseRequestHead(std::string_view(self->head_).substr(0, *length));
                if (!request) {
                    self->send(errorReply(400));
                    return;
                }
                // The snapshot is taken under its lock, and the Reply shares it while the answer
                // is written.
                self->send(answer(*request, self->server_.snapshot()));
            });
    }

    void send(Reply reply)
    {
        // reply_ owns the head and keep, so the buffers below stay valid until the write
        // completes.
        reply_ = std::move(reply);
        const std::array<asio::const_buffer, 2> buffers{asio::buffer(reply_.head), asio::buffer(reply_.body)};
        asio::async_write(
            socket_, buffers, [self = shared_from_this()](const asio::error_code& ec, std::size_t written) {
                self->server_.bytesSent_ += written;
                // An error, or an answer that is not a stream, ends the exchange; finish then
                // handles closing.
                if (ec || !self->reply_.stream) {
                    self->finish();
                    return;
                }
                // From here the connection is a stream and the request time-out no longer applies.
                self->deadline_.cancel();
                // Little kept in the kernel for a stream: a client that stops
                // reading shows in its queue soon, not megabytes later.
                asio::error_code ignored;
                self->socket_.set_option(asio::socket_base::send_buffer_size(streamSendBuffer), ignored);
                // The queue is registered, and the connection listed in streams_, before the first
                // pump, so no event published after this is missed. The weak_ptr in streams_ does
                // not keep the connection alive.
                self->queue_ = self->server_.addStream();
                self->server_.streams_.push_back(self);
                // Tells the browser how soon to come back after a drop.
                self->queue_->push(std::make_shared<const std::string>("retry: 2000\n\n"));
                self->pump();
                // The reads that follow only detect a client that has closed; nothing it sends is
                // used.
                self->watchClose();
            });
    }

    // Ends an answered request: no more to send; the client closes first,
    // or the time-out does, so the response is read whole.
    void finish()
    {
        asio::error_code ec;
        // Sends FIN after the answer, so the client sees where the response ends.
        socket_.shutdown(tcp::socket::shutdown_send, ec);
        // Setting the expiry again cancels the wait started in start(), whose handler then gets an
        // error and does nothing. From here, up to ten seconds are allowed for the client to
        // close.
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
                                    // Stops re-reading once the connection was closed some other
                                    // way.
                                    if (!self->closed_) self->watchClose();
                                });
    }

    Impl& server_;
    tcp::socket socket_;
    asio::steady_timer deadline_;
    // Used first by readHead and later by watchClose, never by both at once.
    std::array<char, 2048> chunk_{};
    std::string head_;
    Reply reply_;
    std::shared_ptr<EventQueue> queue_;
    std::vector<Event> pending_;
    bool writing_ = false;
    bool closed_ = false;
};

void Server::Impl::accept()
{
    acceptor_.async_accept([this](const asio::error_code& ec, tcp::socket socket) {
        // operation_aborted, or a closed acceptor, means the server is stopping; accepting is not
        // re-armed.
        if (ec == asio::error::operation_aborted || !acceptor_.is_open()) return;
        if (!ec) {
            ++connections_;
            // open_ does not yet count this socket, so with maxClients 32 the 33rd open connection
            // is refused. A failed accept is skipped and accepting continues.
            const bool full = open_ >= options_.maxClients;
            auto connection = std::make_shared<Connection>(*this, std::move(socket));
            if (full) {
                ++refused_;
                connection->refuse();
            } else {
                connection->start();
            }
        }
        accept();
    });
}

// Prunes connections already destroyed; a live but closed connection returns from pump at once.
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
        // When listening fails, no Impl is kept, so port() and stats() give zeros and the publish
        // calls do nothing.
        impl_.reset();
        return false;
    }
    impl_->run();
    return true;
}

void Server::stop()
{
    if (impl_) impl_->stop();
    // Destroying the Impl destroys the io_context, which releases the connections its queued
    // handlers held.
    impl_.reset();
}

std::uint16_t Server::port() const
{
    return impl_ ? impl_->port() : 0;
}

void Server::publishSnapshot(std::shared_ptr<const std::string> json)
{
    if (impl_) impl_->publishSnapshot(std::move(json));
}

void Server::publishEvent(std::shared_ptr<const std::string> event)
{
    if (impl_) impl_->publishEvent(std::move(event));
}

ServerStats Server::stats() const
{
    return impl_ ? impl_->stats() : ServerStats{};
}

} // namespace tarvo::http
