#include "flightapps/udp_sender.h"

#include <asio.hpp>

#include <atomic>

namespace tarvo::flightapps {

using asio::ip::udp;

class UdpSender::Impl {
  public:
    bool start(const UdpSenderOptions& options, std::string& error)
    {
        asio::error_code ec;
        udp::resolver resolver(io_);
        const auto results = resolver.resolve(options.host, std::to_string(options.port), ec);
        if (ec || results.empty()) {
            error = options.what + ": cannot resolve '" + options.host + "': " + ec.message();
            return false;
        }
        // An IPv4 address where there is one: a LAN's broadcast address is one.
        target_ = results.begin()->endpoint();
        for (const auto& result : results)
            if (result.endpoint().address().is_v4()) {
                target_ = result.endpoint();
                break;
            }
        socket_.open(target_.protocol(), ec);
        if (!ec && target_.address().is_v4()) socket_.set_option(asio::socket_base::broadcast(true), ec);
        if (!ec) socket_.non_blocking(true, ec);
        if (ec) {
            error = options.what + ": cannot open a UDP socket: " + ec.message();
            return false;
        }
        return true;
    }

    void send(const std::vector<gdl90::Bytes>& datagrams)
    {
        for (const auto& datagram : datagrams) {
            asio::error_code ec;
            const std::size_t n = socket_.send_to(asio::buffer(datagram), target_, 0, ec);
            if (ec) {
                ++errors_;
                continue;
            }
            ++sent_;
            bytes_ += n;
        }
    }

    FeedCounters counters() const
    {
        FeedCounters c;
        c.sent = sent_;
        c.bytesSent = bytes_;
        c.sendErrors = errors_;
        return c;
    }

  private:
    asio::io_context io_;
    udp::socket socket_{io_};
    udp::endpoint target_;
    std::atomic<std::uint64_t> sent_{0};
    std::atomic<std::uint64_t> bytes_{0};
    std::atomic<std::uint64_t> errors_{0};
};

UdpSender::UdpSender() = default;
UdpSender::~UdpSender() = default;

bool UdpSender::start(const UdpSenderOptions& options, std::string& error)
{
    auto impl = std::make_unique<Impl>();
    if (!impl->start(options, error)) return false;
    impl_ = std::move(impl);
    return true;
}

void UdpSender::send(const std::vector<gdl90::Bytes>& datagrams)
{
    if (impl_) impl_->send(datagrams);
}

FeedCounters UdpSender::counters() const
{
    return impl_ ? impl_->counters() : FeedCounters{};
}

} // namespace tarvo::flightapps
