#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "http/history_route.h"
#include "http/send_gate.h"

namespace tarvo::http {

struct ServerOptions {
    std::string address = "127.0.0.1"; // an IP address, or "localhost" (127.0.0.1)
    std::uint16_t port = 8080;         // 0: any free port, see Server::port()
    // Host names requests may give besides the loopback names and the
    // address (--http-host); see HostCheck.
    std::vector<std::string> hostNames;
    // Clients served at once. When all are taken, a newcomer takes the place
    // of the oldest one that has not sent its request yet (or has had its
    // answer and not yet closed); only when every one is busy is it answered
    // 503 and closed.
    std::size_t maxClients = 32;
    // Of those, stream clients at most (one more: 503), so the rest stays
    // for page loads. Both shrink in proportion when the open-file limit
    // leaves fewer sockets.
    std::size_t maxStreams = 16;
    // Events and bytes a stream client may be behind, besides the newest
    // snapshot; one that falls further behind is dropped, so it never holds
    // up the receive loop or costs memory. A browser that reconnects reloads
    // the snapshot, so the cost of a drop is small.
    std::size_t streamQueue = 1024;
    std::size_t streamQueueBytes = 1024 * 1024;
    // The open-file limit the server keeps its sockets well below (a
    // quarter of it at most); 0: the process's own (listen_socket.h).
    std::size_t openFileLimit = 0;
    // Sending from the page (POST /api/send, send_gate.h): on when a handler
    // is given; the token the requests must carry, and the messages taken
    // in any minute.
    SendHandler send;
    std::string sendToken;
    int sendsPerMinute = 6;
    // GET and HEAD of the history routes (history_route.h), when the run has
    // a store; without one they are answered 404 (noHistoryJson).
    HistoryHandler history;
    // Told, on the server's thread, when a client is dropped as too slow.
    std::function<void(const std::string&)> notice;
};

struct ServerStats {
    std::uint64_t connections = 0;   // accepted, all kinds
    std::uint64_t refused = 0;       // answered 503: no room for a client or a stream
    std::uint64_t evicted = 0;       // closed before their request to make room
    std::uint64_t streamClients = 0; // stream clients now
    std::uint64_t droppedClients = 0;
    std::uint64_t bytesSent = 0;
    std::uint64_t acceptErrors = 0; // accept failed (no file descriptors, ...)
    std::uint64_t sockets = 0;      // connections open now
    std::uint64_t peakSockets = 0;  // the most open at once
    std::uint64_t socketLimit = 0;  // the bound on connections open at once
    std::uint64_t queuedBytes = 0;  // waiting in the stream clients' queues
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
    // The same for a snapshot event: one still waiting for a client is
    // replaced by it.
    void publishSnapshotEvent(std::shared_ptr<const std::string> event);

    // Replaces what GET `path` answers (/api/status, /metrics): `body` as
    // `contentType`, never cached. Documents published in one call are
    // replaced together: no client sees one new and another old.
    struct PublishedDocument {
        std::string path;
        std::string contentType;
        std::shared_ptr<const std::string> body;
    };
    void publishDocuments(std::vector<PublishedDocument> documents);

    ServerStats stats() const;

  private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tarvo::http
