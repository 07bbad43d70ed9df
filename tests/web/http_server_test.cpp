#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "http/listen_address.h"
#include "http/request.h"
#include "http/server.h"
#include "tests/web/http_client.h"

namespace tarvo::http {
namespace {

using test::get;
using test::HttpClient;

std::shared_ptr<const std::string> text(std::string s)
{
    return std::make_shared<const std::string>(std::move(s));
}

class ServerTest : public testing::Test {
  protected:
    void start(ServerOptions options = {})
    {
        options.port = 0;
        std::string error;
        ASSERT_TRUE(server.start(options, error)) << error;
        port = server.port();
        ASSERT_NE(port, 0);
    }

    // Waits (bounded) until `done` holds; the server works on its own thread.
    template <typename F> bool eventually(F done)
    {
        for (int i = 0; i < 500; ++i) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    }

    Server server;
    unsigned short port = 0;
};

TEST(HttpRequest, RequestLines)
{
    struct Case {
        const char* head;
        bool ok;
        const char* method;
        const char* path;
    };
    const Case cases[] = {
        {"GET / HTTP/1.1\r\nHost: x\r\n\r\n", true, "GET", "/"},
        {"GET /api/snapshot?x=1 HTTP/1.0\n\n", true, "GET", "/api/snapshot"},
        {"POST /api/stream HTTP/1.1\r\n\r\n", true, "POST", "/api/stream"},
        {"GET http://evil/ HTTP/1.1\r\n\r\n", false, "", ""},
        {"GET / HTTP/2\r\n\r\n", false, "", ""},
        {"GET /\r\n\r\n", false, "", ""},
        {"G(T / HTTP/1.1\r\n\r\n", false, "", ""},
        {" / HTTP/1.1\r\n\r\n", false, "", ""},
        {"GET /a\x01 HTTP/1.1\r\n\r\n", false, "", ""},
        {"", false, "", ""},
    };
    for (const auto& c : cases) {
        const auto request = parseRequestHead(c.head);
        ASSERT_EQ(request.has_value(), c.ok) << c.head;
        if (!c.ok) continue;
        EXPECT_EQ(request->method, c.method);
        EXPECT_EQ(request->path, c.path);
    }
    EXPECT_EQ(headLength("GET / HTTP/1.1\r\nA: b\r\n"), std::nullopt);
    EXPECT_EQ(headLength("GET / HTTP/1.1\r\n\r\nbody"), 18u);
}

TEST(HttpListenAddress, Forms)
{
    struct Case {
        const char* text;
        bool ok;
        const char* address;
        unsigned port;
    };
    const Case cases[] = {
        {"8080", true, "127.0.0.1", 8080},
        {"0.0.0.0:80", true, "0.0.0.0", 80},
        {"[::1]:9000", true, "::1", 9000},
        {"127.0.0.1:0", true, "127.0.0.1", 0},
        {"65536", false, "", 0},
        {"x", false, "", 0},
        {":80", false, "", 0},
        {"1.2.3.4:", false, "", 0},
        {"[::1]9000", false, "", 0},
        {"-1", false, "", 0},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto parsed = parseListenAddress(c.text, error);
        ASSERT_EQ(parsed.has_value(), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(parsed->address, c.address);
        EXPECT_EQ(parsed->port, c.port);
    }
    EXPECT_TRUE(isLoopback("127.0.0.1"));
    EXPECT_TRUE(isLoopback("::1"));
    EXPECT_FALSE(isLoopback("0.0.0.0"));
}

TEST_F(ServerTest, ServesThePageWithItsPolicy)
{
    start();
    const std::string page = get(port, "/");
    EXPECT_EQ(page.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << page.substr(0, 200);
    EXPECT_NE(page.find("Content-Type: text/html; charset=utf-8\r\n"), std::string::npos);
    EXPECT_NE(page.find("Content-Security-Policy: default-src 'none'; script-src 'self';"),
              std::string::npos);
    EXPECT_NE(page.find("X-Content-Type-Options: nosniff"), std::string::npos);
    EXPECT_NE(page.find("<script src=\"/app.js\"></script>"), std::string::npos);

    for (const char* path :
         {"/app.js", "/style.css", "/leaflet/leaflet.js", "/leaflet/leaflet.css", "/icons/help.svg"})
        EXPECT_EQ(get(port, path).rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << path;

    struct Case {
        const char* method;
        const char* path;
        const char* status;
    };
    const Case cases[] = {
        {"GET", "/nothing-here", "HTTP/1.1 404 "},
        {"GET", "/../CMakeLists.txt", "HTTP/1.1 404 "},
        {"POST", "/", "HTTP/1.1 405 "},
        {"DELETE", "/api/snapshot", "HTTP/1.1 405 "},
        {"PUT", "/api/stream", "HTTP/1.1 405 "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(get(port, c.path, c.method).rfind(c.status, 0), 0u) << c.method << " " << c.path;
    const std::string head = get(port, "/app.js", "HEAD");
    EXPECT_EQ(head.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    EXPECT_EQ(head.substr(head.size() - 4), "\r\n\r\n") << "HEAD sends no body";
}

TEST_F(ServerTest, RejectsBrokenAndOversizedRequests)
{
    start();
    HttpClient broken(port);
    broken.send("HELLO\r\n\r\n");
    EXPECT_EQ(broken.readAll().rfind("HTTP/1.1 400 ", 0), 0u);

    HttpClient huge(port);
    huge.send("GET / HTTP/1.1\r\nX: " + std::string(maxHeadBytes + 10, 'a'));
    EXPECT_EQ(huge.readAll().rfind("HTTP/1.1 431 ", 0), 0u);
}

TEST_F(ServerTest, SnapshotIsTheLatestPublished)
{
    start();
    EXPECT_NE(get(port, "/api/snapshot").find("\r\n\r\n{}"), std::string::npos);
    server.publishSnapshot(text(R"({"entries":[1]})"));
    server.publishSnapshot(text(R"({"entries":[2]})"));
    const std::string answer = get(port, "/api/snapshot");
    EXPECT_NE(answer.find("Content-Type: application/json\r\n"), std::string::npos);
    EXPECT_NE(answer.find("Cache-Control: no-store"), std::string::npos);
    EXPECT_EQ(answer.substr(answer.find("\r\n\r\n") + 4), R"({"entries":[2]})");
}

TEST_F(ServerTest, StreamGivesEveryEventInOrder)
{
    start();
    HttpClient client(port);
    client.send("GET /api/stream HTTP/1.1\r\n\r\n");
    const std::string head = client.readUntil("retry: 2000\n\n");
    EXPECT_NE(head.find("Content-Type: text/event-stream\r\n"), std::string::npos);
    ASSERT_TRUE(eventually([&] { return server.stats().streamClients == 1; }));

    std::string expected;
    for (int i = 0; i < 1000; ++i) {
        const std::string event = "event: record\ndata: {\"n\":" + std::to_string(i) + "}\n\n";
        expected += event;
        server.publishEvent(text(event));
    }
    const std::string got = client.readUntil("{\"n\":999}\n\n");
    EXPECT_EQ(got, expected);
}

TEST_F(ServerTest, ClientsBeyondTheLimitGet503)
{
    ServerOptions options;
    options.maxClients = 2;
    start(options);
    HttpClient a(port);
    a.send("GET /api/stream HTTP/1.1\r\n\r\n");
    a.readUntil("retry");
    HttpClient b(port); // connected, no request yet: holds a slot too
    ASSERT_TRUE(eventually([&] { return server.stats().connections == 2; }));
    EXPECT_EQ(get(port, "/").rfind("HTTP/1.1 503 ", 0), 0u);
    EXPECT_EQ(server.stats().refused, 1u);
}

// A client that stops reading is dropped once it falls too far behind, and
// publishing never waits for it; a reading client gets everything.
TEST_F(ServerTest, ClientThatStopsReadingIsDropped)
{
    ServerOptions options;
    options.streamQueue = 16;
    start(options);
    HttpClient stalled(port);
    stalled.socket().set_option(asio::socket_base::receive_buffer_size(4096));
    stalled.send("GET /api/stream HTTP/1.1\r\n\r\n");
    HttpClient reader(port);
    reader.send("GET /api/stream HTTP/1.1\r\n\r\n");
    ASSERT_EQ(reader.readUntil("retry: 2000\n\n").substr(0, 15), "HTTP/1.1 200 OK");
    ASSERT_TRUE(eventually([&] { return server.stats().streamClients == 2; }));

    // The reader's pace sets the publishing pace, so the reader is never
    // behind by more than one event however loaded the machine is; the
    // stalled client's socket buffers fill, then its queue.
    const std::string event = "data: " + std::string(16000, 'x') + "\n\n";
    std::atomic<std::size_t> received{0};
    std::thread readerThread([&] {
        char buffer[65536];
        asio::error_code ec;
        while (!ec)
            received += reader.socket().read_some(asio::buffer(buffer), ec);
    });
    std::size_t sent = 0;
    for (int i = 0; i < 4000 && server.stats().droppedClients == 0; ++i) {
        server.publishEvent(text(event));
        sent += event.size();
        ASSERT_TRUE(eventually([&] { return received >= sent; })) << "the reader fell behind at event " << i;
    }
    EXPECT_EQ(server.stats().droppedClients, 1u) << "sent " << sent << " bytes";
    EXPECT_EQ(server.stats().streamClients, 1u);
    EXPECT_TRUE(stalled.closedByServer());
    // The reader is still served.
    server.publishEvent(text(event));
    sent += event.size();
    EXPECT_TRUE(eventually([&] { return received >= sent; }));
    reader.socket().shutdown(asio::socket_base::shutdown_both);
    readerThread.join();
}

TEST_F(ServerTest, ListensOnlyWhereAsked)
{
    start();
    Server second;
    ServerOptions same;
    same.port = port;
    std::string error;
    EXPECT_FALSE(second.start(same, error));
    EXPECT_NE(error.find("cannot listen on 127.0.0.1:" + std::to_string(port)), std::string::npos) << error;

    ServerOptions bad;
    bad.address = "not-an-address";
    EXPECT_FALSE(second.start(bad, error));
    EXPECT_NE(error.find("no IP address"), std::string::npos) << error;
}

} // namespace
} // namespace tarvo::http
