#include "flightapps/gpsd_client.h"

#include <asio.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "flightapps/gpsd_report.h"

namespace tarvo::flightapps {

namespace {

using asio::ip::tcp;
using Steady = std::chrono::steady_clock;

constexpr auto reconnectPause = std::chrono::seconds(2);
// gpsd's longest reports (SKY with many satellites) stay well below this.
constexpr std::size_t maxLine = 64 * 1024;

} // namespace

class GpsdClient::Impl {
  public:
    explicit Impl(GpsdClientOptions options) : options_(std::move(options)) {}

    void run()
    {
        connect();
        thread_ = std::thread([this] { io_.run(); });
    }

    void stop()
    {
        if (!thread_.joinable()) return;
        io_.stop();
        thread_.join();
    }

    std::optional<OwnPosition> latest() const
    {
        std::lock_guard lock(mutex_);
        if (!fix_ || Steady::now() - fixAt_ > std::chrono::milliseconds(options_.staleMs))
            return std::nullopt;
        return fix_;
    }

    GpsdCounters counters() const
    {
        GpsdCounters c;
        c.connected = connected_;
        c.connects = connects_;
        c.reports = reports_;
        c.longLines = longLines_;
        return c;
    }

  private:
    void connect()
    {
        resolver_.async_resolve(
            options_.host, std::to_string(options_.port),
            [this](const asio::error_code& ec, const tcp::resolver::results_type& results) {
                if (ec) {
                    retry();
                    return;
                }
                asio::async_connect(socket_, results,
                                    [this](const asio::error_code& failed, const tcp::endpoint&) {
                                        if (failed) {
                                            retry();
                                            return;
                                        }
                                        connected_ = true;
                                        ++connects_;
                                        watch();
                                    });
            });
    }

    void retry()
    {
        connected_ = false;
        asio::error_code ignored;
        socket_.close(ignored);
        buffer_.clear();
        skipping_ = false;
        pause_.expires_after(reconnectPause);
        pause_.async_wait([this](const asio::error_code& ec) {
            if (!ec) connect();
        });
    }

    void watch()
    {
        asio::async_write(socket_, asio::buffer(gpsd::kWatch),
                          [this](const asio::error_code& ec, std::size_t) {
                              if (ec) {
                                  retry();
                                  return;
                              }
                              read();
                          });
    }

    void read()
    {
        socket_.async_read_some(asio::buffer(chunk_), [this](const asio::error_code& ec, std::size_t n) {
            if (ec) {
                retry();
                return;
            }
            take(std::string_view(chunk_.data(), n));
            read();
        });
    }

    // Splits what arrived into lines; a line past the bound is thrown away
    // up to its end.
    void take(std::string_view bytes)
    {
        while (!bytes.empty()) {
            const std::size_t lf = bytes.find('\n');
            const std::string_view part = bytes.substr(0, lf);
            if (!skipping_) {
                if (buffer_.size() + part.size() > maxLine) {
                    ++longLines_;
                    skipping_ = true;
                    buffer_.clear();
                } else {
                    buffer_.append(part);
                }
            }
            if (lf == std::string_view::npos) return;
            if (!skipping_) line(buffer_);
            buffer_.clear();
            skipping_ = false;
            bytes.remove_prefix(lf + 1);
        }
    }

    void line(std::string_view text)
    {
        const auto tpv = gpsd::parseTpv(text);
        if (!tpv) return;
        ++reports_;
        std::lock_guard lock(mutex_);
        fix_ = gpsd::ownPosition(*tpv);
        fixAt_ = Steady::now();
    }

    const GpsdClientOptions options_;
    mutable std::mutex mutex_;
    std::optional<OwnPosition> fix_;
    Steady::time_point fixAt_;
    std::atomic<bool> connected_{false};
    std::atomic<std::uint64_t> connects_{0};
    std::atomic<std::uint64_t> reports_{0};
    std::atomic<std::uint64_t> longLines_{0};

    // The thread's own.
    std::string buffer_;
    bool skipping_ = false;
    std::array<char, 4096> chunk_{};

    asio::io_context io_;
    tcp::resolver resolver_{io_};
    tcp::socket socket_{io_};
    asio::steady_timer pause_{io_};
    std::thread thread_;
};

GpsdClient::GpsdClient() = default;
GpsdClient::~GpsdClient()
{
    stop();
}

void GpsdClient::start(const GpsdClientOptions& options)
{
    stop();
    impl_ = std::make_unique<Impl>(options);
    impl_->run();
}

void GpsdClient::stop()
{
    if (impl_) impl_->stop();
    impl_.reset();
}

std::optional<OwnPosition> GpsdClient::latest() const
{
    return impl_ ? impl_->latest() : std::nullopt;
}

GpsdCounters GpsdClient::counters() const
{
    return impl_ ? impl_->counters() : GpsdCounters{};
}

} // namespace tarvo::flightapps
