#pragma once

#include <asio.hpp>

#include <chrono>
#include <string>
#include <thread>

// Loopback clients for the feeds' socket tests: every wait is for a
// condition, bounded only to say when to give up.
namespace tarvo::flightapps::testing {

inline constexpr auto giveUp = std::chrono::seconds(30);

template <typename Condition> bool await(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + giveUp;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A client that reads only when told to.
class Client {
  public:
    explicit Client(std::uint16_t port, int receiveBuffer = 0) : socket_(io_)
    {
        socket_.open(asio::ip::tcp::v4());
        if (receiveBuffer > 0) socket_.set_option(asio::socket_base::receive_buffer_size(receiveBuffer));
        socket_.connect({asio::ip::make_address("127.0.0.1"), port});
        socket_.non_blocking(true);
    }

    // Reads what has arrived; false once the server closed the connection.
    bool poll()
    {
        std::array<char, 4096> chunk{};
        for (;;) {
            asio::error_code ec;
            const std::size_t n = socket_.read_some(asio::buffer(chunk), ec);
            if (ec == asio::error::would_block || ec == asio::error::try_again) return true;
            if (ec) return false;
            received.append(chunk.data(), n);
        }
    }
    // Reads until `text` has arrived; false if the connection ended first or
    // it never came.
    bool readUntil(const std::string& text)
    {
        bool open = true;
        return await([&] {
                   open = open && poll();
                   return received.find(text) != std::string::npos || !open;
               }) &&
               received.find(text) != std::string::npos;
    }
    // Waits for the server to close the connection.
    bool awaitClosed()
    {
        return await([&] { return !poll(); });
    }
    void reset()
    {
        asio::error_code ec;
        socket_.set_option(asio::socket_base::linger(true, 0), ec);
        socket_.close(ec);
    }

    std::string received;

  private:
    asio::io_context io_;
    asio::ip::tcp::socket socket_;
};

} // namespace tarvo::flightapps::testing
