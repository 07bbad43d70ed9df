#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tarvo::http {

struct ServerOptions {
    std::string address = "127.0.0.1";
    std::uint16_t port = 8080; // 0: any free port, see Server::port()
    // Connections open at once; one more is answered 503 and closed.
    std::size_t maxClients = 32;
    // Events a stream client may be behind; one that falls further behind
    // is dropped, so it never holds up the receive loop or costs memory.
    // A browser that reconnects reloads the snapshot, so the cost of a drop is small.
    std::size_t streamQueue = 1024;
    // Told, on the server's thread, when a client is dropped as too slow.
    std::function<void(const std::string&)> notice;
};

struct ServerStats {
    std::uint64_t connections = 0;   // accepted, all kinds
    std::uint64_t refused = 0;       // answered 503: too many clients
    std::uint64_t streamClients = 0; // stream clients now
    std::uint64_t droppedClients = 0;
    std::uint64_t bytesSent = 0;
};

// The HTTP server of the live map: the page, the snapshot and the event
// stream, on one thread of its own. publish*() are called from the receive
// loop and never wait for a client.
class Server {
  public:
    Server();
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Listens and starts the server's thread; false with the reason in
    // `error` when the address cannot be listened on.
    bool start(const ServerOptions& options, std::string& error);
    // Closes every connection and joins the thread. Called by the destructor.
    void stop();

    // The port listened on (the one chosen when asked for 0).
    std::uint16_t port() const;

    // Replaces what GET /api/snapshot answers.
    void publishSnapshot(std::shared_ptr<const std::string> json);
    // Queues one whole event ("event: ...\ndata: ...\n\n") for every stream client.
    void publishEvent(std::shared_ptr<const std::string> event);

    ServerStats stats() const;

  private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tarvo::http
