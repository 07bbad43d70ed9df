#include "flightapps/tcp_feed.h"

#include <asio.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#include "http/listen_socket.h"
#include "http/stream_queue.h"
#include "http/stream_write.h"

namespace tarvo::flightapps {

namespace {

using asio::ip::tcp;

// At most this much goes into one write.
constexpr std::size_t chunksPerWrite = 64;
constexpr std::size_t bytesPerWrite = 64 * 1024;
// A client that stops reading fills this much of the kernel's buffer before
// its queue here starts to grow, so it is noticed within seconds.
constexpr int sendBuffer = 64 * 1024;
// After an accept that failed for want of descriptors: the next one would
// fail at once.
constexpr auto acceptBackoff = std::chrono::milliseconds(100);
constexpr std::size_t leastClients = 4;

} // namespace

class TcpFeed::Impl {
  public:
    class Client;

    explicit Impl(const TcpFeedOptions& options) : options_(options), acceptor_(io_), backoff_(io_)
    {
        // Well below the open-file limit: the log and the journal must
        // find a descriptor however many apps knock.
        const std::size_t limit = http::openFileLimit();
        clientLimit_ = std::clamp(options.maxClients, std::size_t{1}, std::max(limit / 8, leastClients));
    }

    ~Impl() { stopping_ = true; }

    bool listen(std::string& error)
    {
        asio::error_code ec;
        const asio::ip::address address = asio::ip::make_address(options_.address, ec);
        if (ec) {
            error = options_.what + ": '" + options_.address + "' is no IP address";
            return false;
        }
        const tcp::endpoint endpoint(address, options_.port);
        acceptor_.open(endpoint.protocol(), ec);
        if (!ec && http::reuseListenAddress()) acceptor_.set_option(tcp::acceptor::reuse_address(true), ec);
        if (!ec) acceptor_.bind(endpoint, ec);
        if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
        if (ec) {
            error = options_.what + ": cannot listen on " + options_.address + ":" +
                    std::to_string(options_.port) + ": " + ec.message();
            return false;
        }
        port_ = acceptor_.local_endpoint(ec).port();
        return true;
    }

    void run()
    {
        accept();
        thread_ = std::thread([this] { io_.run(); });
    }

    void stop()
    {
        if (!thread_.joinable()) return;
        stopping_ = true;
        io_.stop();
        thread_.join();
    }

    void publish(std::shared_ptr<const std::string> bytes, std::size_t units)
    {
        {
            std::lock_guard lock(queuesMutex_);
            for (auto& queue : queues_)
                queue->push(bytes);
            sent_ += units * queues_.size();
        }
        if (!wakePending_.exchange(true))
            asio::post(io_, [this] {
                wakePending_ = false;
                pumpAll();
            });
    }

    FeedCounters counters() const
    {
        FeedCounters c;
        c.clients = clients_;
        c.connections = connections_;
        c.refused = refused_;
        c.dropped = dropped_;
        c.sent = sent_;
        c.bytesSent = bytesSent_;
        return c;
    }

    std::uint16_t port() const { return port_; }

  private:
    friend class Client;

    void accept();
    void pumpAll();

    void addQueue(const std::shared_ptr<http::StreamQueue>& queue)
    {
        std::lock_guard lock(queuesMutex_);
        queues_.push_back(queue);
    }
    void removeQueue(const std::shared_ptr<http::StreamQueue>& queue)
    {
        std::lock_guard lock(queuesMutex_);
        std::erase(queues_, queue);
    }

    const TcpFeedOptions options_;
    std::size_t clientLimit_ = 1;

    mutable std::mutex queuesMutex_;
    std::vector<std::shared_ptr<http::StreamQueue>> queues_;
    std::atomic<bool> wakePending_{false};

    // The server thread's own: the clients to pump.
    std::list<std::weak_ptr<Client>> open_;
    bool stopping_ = false;

    std::atomic<std::uint64_t> clients_{0};
    std::atomic<std::uint64_t> connections_{0};
    std::atomic<std::uint64_t> refused_{0};
    std::atomic<std::uint64_t> dropped_{0};
    std::atomic<std::uint64_t> sent_{0};
    std::atomic<std::uint64_t> bytesSent_{0};

    // Declared last, so destroyed first: the clients its pending handlers
    // hold still find the queues and counters.
    asio::io_context io_;
    tcp::acceptor acceptor_;
    asio::steady_timer backoff_;
    std::thread thread_;
    std::uint16_t port_ = 0;
};

// One app's connection: what is queued for it is written in order; what it
// sends is read and dropped, which also tells when it went away.
class TcpFeed::Impl::Client : public std::enable_shared_from_this<Client> {
  public:
    Client(Impl& feed, tcp::socket socket)
        : feed_(feed), socket_(std::move(socket)),
          queue_(std::make_shared<http::StreamQueue>(feed.options_.queueChunks, feed.options_.queueBytes))
    {
    }
    ~Client() { release(); }

    void start(std::list<std::weak_ptr<Client>>::iterator place)
    {
        place_ = place;
        asio::error_code ec;
        socket_.set_option(asio::socket_base::send_buffer_size(sendBuffer), ec);
        feed_.addQueue(queue_);
        // Counted once its queue takes what is published: a client counted
        // is a client served.
        ++feed_.clients_;
        started_ = true;
        read();
    }

    void pump()
    {
        if (closed_) return;
        // Checked while a write is pending too: that is the client that
        // stopped reading.
        if (queue_->overflowed()) {
            ++feed_.dropped_;
            asio::error_code ec;
            socket_.set_option(asio::socket_base::linger(true, 0), ec); // what it holds is thrown away
            close();
            return;
        }
        http::writeQueued(socket_, *queue_, pending_, writing_, chunksPerWrite, bytesPerWrite,
                          [self = shared_from_this()](const asio::error_code& ec, std::size_t n) {
                              self->feed_.bytesSent_ += n;
                              if (ec) {
                                  self->close();
                                  return;
                              }
                              self->pump();
                          });
    }

    void close()
    {
        if (closed_) return;
        asio::error_code ec;
        socket_.shutdown(tcp::socket::shutdown_both, ec);
        socket_.close(ec);
        release();
    }

  private:
    void read()
    {
        socket_.async_read_some(asio::buffer(scratch_),
                                [self = shared_from_this()](const asio::error_code& ec, std::size_t) {
                                    if (ec || self->closed_) {
                                        self->close();
                                        return;
                                    }
                                    self->read();
                                });
    }

    // Gives back the client's place, once.
    void release()
    {
        if (closed_) return;
        closed_ = true;
        if (!started_) return;
        feed_.removeQueue(queue_);
        --feed_.clients_;
        if (!feed_.stopping_) feed_.open_.erase(place_);
    }

    Impl& feed_;
    tcp::socket socket_;
    std::shared_ptr<http::StreamQueue> queue_;
    std::vector<http::Event> pending_;
    std::array<char, 512> scratch_{};
    std::list<std::weak_ptr<Client>>::iterator place_;
    bool writing_ = false;
    bool closed_ = false;
    bool started_ = false;
};

void TcpFeed::Impl::accept()
{
    acceptor_.async_accept([this](const asio::error_code& ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted || !acceptor_.is_open()) return;
        if (ec == asio::error::connection_aborted || ec == asio::error::connection_reset ||
            ec == asio::error::interrupted || ec == asio::error::would_block ||
            ec == asio::error::try_again) {
            accept(); // that one went away before it was taken; the next may be fine
            return;
        }
        if (ec) {
            // Out of descriptors or memory: wait a little rather than spin.
            backoff_.expires_after(acceptBackoff);
            backoff_.async_wait([this](const asio::error_code& waited) {
                if (!waited) accept();
            });
            return;
        }
        ++connections_;
        if (clients_ >= clientLimit_) {
            ++refused_;
            asio::error_code ignored;
            socket.close(ignored);
        } else {
            auto client = std::make_shared<Client>(*this, std::move(socket));
            open_.push_back(client);
            client->start(std::prev(open_.end()));
        }
        accept();
    });
}

void TcpFeed::Impl::pumpAll()
{
    std::vector<std::shared_ptr<Client>> clients;
    clients.reserve(open_.size());
    for (const auto& weak : open_)
        if (auto client = weak.lock()) clients.push_back(std::move(client));
    for (const auto& client : clients)
        client->pump();
}

TcpFeed::TcpFeed() = default;
TcpFeed::~TcpFeed()
{
    stop();
}

bool TcpFeed::start(const TcpFeedOptions& options, std::string& error)
{
    stop();
    impl_ = std::make_unique<Impl>(options);
    if (!impl_->listen(error)) {
        impl_.reset();
        return false;
    }
    impl_->run();
    return true;
}

void TcpFeed::stop()
{
    if (impl_) impl_->stop();
    impl_.reset();
}

std::uint16_t TcpFeed::port() const
{
    return impl_ ? impl_->port() : 0;
}

void TcpFeed::publish(std::shared_ptr<const std::string> bytes, std::size_t units)
{
    if (impl_) impl_->publish(std::move(bytes), units);
}

FeedCounters TcpFeed::counters() const
{
    return impl_ ? impl_->counters() : FeedCounters{};
}

} // namespace tarvo::flightapps
