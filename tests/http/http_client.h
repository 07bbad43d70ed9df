#pragma once

// A blocking HTTP client for the server tests, over Asio like the server.
#include <asio.hpp>

#include <chrono>
#include <string>

namespace tarvo::test {

class HttpClient {
  public:
    explicit HttpClient(unsigned short port) : socket_(io_)
    {
        socket_.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    }

    void send(const std::string& bytes) { asio::write(socket_, asio::buffer(bytes)); }

    // Everything until the server closes.
    std::string readAll()
    {
        std::string out;
        asio::error_code ec;
        char buffer[4096];
        for (;;) {
            const std::size_t n = socket_.read_some(asio::buffer(buffer), ec);
            out.append(buffer, n);
            if (ec) break;
        }
        return out;
    }

    // Reads until `text` has arrived (or the server closes).
    std::string readUntil(const std::string& text)
    {
        std::string out;
        asio::error_code ec;
        char buffer[4096];
        std::size_t searched = 0; // only new bytes are searched: streams can be long
        while (out.find(text, searched) == std::string::npos) {
            searched = out.size() < text.size() ? 0 : out.size() - text.size() + 1;
            const std::size_t n = socket_.read_some(asio::buffer(buffer), ec);
            out.append(buffer, n);
            if (ec) break;
        }
        return out;
    }

    // Whether the server has closed the connection: reads what is left.
    bool closedByServer()
    {
        asio::error_code ec;
        char buffer[65536];
        for (;;) {
            socket_.read_some(asio::buffer(buffer), ec);
            if (ec) return true;
        }
    }

    asio::ip::tcp::socket& socket() { return socket_; }

  private:
    asio::io_context io_;
    asio::ip::tcp::socket socket_;
};

// A request as a browser on this machine sends it: Host 127.0.0.1:PORT.
inline std::string request(unsigned short port, const std::string& path, const std::string& method = "GET")
{
    return method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
}

inline std::string get(unsigned short port, const std::string& path, const std::string& method = "GET")
{
    HttpClient client(port);
    client.send(request(port, path, method));
    return client.readAll();
}

} // namespace tarvo::test
