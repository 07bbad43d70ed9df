#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "http/assets.h"
#include "http/host_check.h"
#include "http/listen_address.h"
#include "http/map_feed.h"
#include "http/request.h"
#include "http/server.h"
#include "http/stream_queue.h"
#include "record/pipeline.h"
#include "terminal/table_view.h"
#include "tests/http/http_client.h"
#include "tests/terminal/fake_screen.h"
#include "tests/utc/manual_clock.h"
#include "traffic/traffic_state.h"

namespace tarvo::http {
namespace {

using test::get;
using test::HttpClient;
using test::request;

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

    // `count` stream clients, each past the stream's first event.
    std::vector<std::unique_ptr<HttpClient>> openStreams(int count)
    {
        std::vector<std::unique_ptr<HttpClient>> streams;
        for (int i = 0; i < count; ++i) {
            streams.push_back(std::make_unique<HttpClient>(port));
            streams.back()->send(request(port, "/api/stream"));
            EXPECT_EQ(streams.back()->readUntil("retry: 2000\n\n").rfind("HTTP/1.1 200 ", 0), 0u);
        }
        return streams;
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

TEST(HttpRequest, RequestHeads)
{
    struct Case {
        const char* head;
        bool ok;
        const char* method;
        const char* path;
        const char* authority;
    };
    const Case cases[] = {
        {"GET / HTTP/1.1\r\nHost: x\r\n\r\n", true, "GET", "/", "x"},
        {"GET /api/snapshot?x=1 HTTP/1.0\nHost:\t127.0.0.1:80 \n\n", true, "GET", "/api/snapshot",
         "127.0.0.1:80"},
        {"POST /api/stream HTTP/1.1\r\nhOsT: a\r\n\r\n", true, "POST", "/api/stream", "a"},
        // The absolute form names the host itself; its Host field does not count.
        {"GET http://127.0.0.1:8080/app.js?v=2 HTTP/1.1\r\nHost: evil\r\n\r\n", true, "GET", "/app.js",
         "127.0.0.1:8080"},
        {"GET HTTP://localhost:8080 HTTP/1.1\r\n\r\n", true, "GET", "/", "localhost:8080"},
        {"GET http://user@127.0.0.1:8080/ HTTP/1.1\r\nHost: x\r\n\r\n", false, "", "", ""},
        {"GET https://127.0.0.1/ HTTP/1.1\r\nHost: x\r\n\r\n", false, "", "", ""},
        {"GET http:// HTTP/1.1\r\nHost: x\r\n\r\n", false, "", "", ""},
        {"OPTIONS * HTTP/1.1\r\nHost: x\r\n\r\n", false, "", "", ""},
        {"GET / HTTP/1.1\r\n\r\n", false, "", "", ""},                       // no Host
        {"GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", false, "", "", ""}, // two
        {"GET / HTTP/1.1\r\nHost: a\r\nOrigin: x\r\norigin: y\r\n\r\n", false, "", "", ""},
        {"GET / HTTP/1.1\r\nHost: a\r\nAuthorization: x\r\nAuthorization: x\r\n\r\n", false, "", "", ""},
        {"GET / HTTP/1.1\r\nHost : x\r\n\r\n", false, "", "", ""},             // space before ':'
        {"GET / HTTP/1.1\r\nHost: x\r\n folded\r\n\r\n", false, "", "", ""},   // obsolete folding
        {"GET / HTTP/1.1\r\nHost: x\r\nX: a\x01b\r\n\r\n", false, "", "", ""}, // control in a value
        {"GET / HTTP/1.1\r\nHost: x\r\nno colon\r\n\r\n", false, "", "", ""},
        {"GET / HTTP/2\r\nHost: x\r\n\r\n", false, "", "", ""},
        {"GET /\r\n\r\n", false, "", "", ""},
        {"G(T / HTTP/1.1\r\nHost: x\r\n\r\n", false, "", "", ""},
        {" / HTTP/1.1\r\nHost: x\r\n\r\n", false, "", "", ""},
        {"GET /a\x01 HTTP/1.1\r\nHost: x\r\n\r\n", false, "", "", ""},
        {"", false, "", "", ""},
    };
    for (const auto& c : cases) {
        const auto request = parseRequestHead(c.head);
        ASSERT_EQ(request.has_value(), c.ok) << c.head;
        if (!c.ok) continue;
        EXPECT_EQ(request->method, c.method);
        EXPECT_EQ(request->path, c.path);
        EXPECT_EQ(request->authority, c.authority);
    }
}

TEST(HttpRequest, QueryAndItsParameters)
{
    const auto origin = parseRequestHead("GET /api/history?from=1&to=2#x HTTP/1.1\r\nHost: a\r\n\r\n");
    ASSERT_TRUE(origin);
    EXPECT_EQ(origin->path, "/api/history");
    EXPECT_EQ(origin->query, "from=1&to=2");
    const auto absolute = parseRequestHead("GET http://127.0.0.1:1?date=2026-12-13 HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(absolute);
    EXPECT_EQ(absolute->path, "/");
    EXPECT_EQ(absolute->query, "date=2026-12-13");
    EXPECT_EQ(parseRequestHead("GET /a HTTP/1.1\r\nHost: a\r\n\r\n")->query, "");

    EXPECT_EQ(queryParameter("from=1&to=2", "to"), "2");
    EXPECT_EQ(queryParameter("tofrom=1&to=2", "to"), "2") << "a name is matched whole";
    EXPECT_EQ(queryParameter("a&b=", "a"), "");
    EXPECT_EQ(queryParameter("a&b=", "b"), "");
    EXPECT_EQ(queryParameter("a=1&a=2", "a"), "1");
    EXPECT_EQ(queryParameter("", "a"), std::nullopt);
    EXPECT_EQ(queryParameter("b=1&", "a"), std::nullopt);
    EXPECT_EQ(queryParameter("x=%41", "x"), "%41") << "not decoded";
}

TEST(HttpRequest, BodyLengths)
{
    struct Case {
        const char* fields;
        bool ok;
        std::uint64_t length;
        bool unknown;
    };
    const Case cases[] = {
        {"", true, 0, false},
        {"Content-Length: 0\r\n", true, 0, false},
        {"Content-Length: 12\r\ncontent-length: 12\r\n", true, 12, false},
        {"Content-Length: 12\r\nContent-Length: 13\r\n", false, 0, false},
        {"Content-Length: -1\r\n", false, 0, false},
        {"Content-Length: +1\r\n", false, 0, false},
        {"Content-Length: 1, 1\r\n", false, 0, false},
        {"Content-Length: 99999999999999999999999\r\n", false, 0, false},
        {"Transfer-Encoding: chunked\r\n", true, 0, true},
    };
    for (const auto& c : cases) {
        const std::string head = std::string("POST / HTTP/1.1\r\nHost: x\r\n") + c.fields + "\r\n";
        const auto request = parseRequestHead(head);
        ASSERT_EQ(request.has_value(), c.ok) << c.fields;
        if (!c.ok) continue;
        EXPECT_EQ(request->contentLength, c.length) << c.fields;
        EXPECT_EQ(request->lengthUnknown, c.unknown) << c.fields;
    }
}

// 8 KiB exactly, the empty last line included, however the bytes arrive.
TEST(HttpRequest, HeadLimitIsExact)
{
    const std::string start = "GET / HTTP/1.1\r\nHost: x\r\nX: ";
    const auto headOf = [&](std::size_t size) {
        return start + std::string(size - start.size() - 4, 'a') + "\r\n\r\n";
    };
    EXPECT_EQ(scanHead(headOf(maxHeadBytes)).state, HeadScan::State::Complete);
    EXPECT_EQ(scanHead(headOf(maxHeadBytes)).length, maxHeadBytes);
    EXPECT_EQ(scanHead(headOf(maxHeadBytes) + "body").length, maxHeadBytes);
    EXPECT_EQ(scanHead(headOf(maxHeadBytes + 1)).state, HeadScan::State::TooLarge);
    const std::string open = start + std::string(maxHeadBytes - start.size() - 1, 'a');
    EXPECT_EQ(scanHead(open).state, HeadScan::State::Incomplete);
    EXPECT_EQ(scanHead(open + "a").state, HeadScan::State::TooLarge);
    EXPECT_EQ(scanHead("GET / HTTP/1.1\n\n").length, 16u);
    EXPECT_EQ(scanHead("GET / HTTP/1.1\r\nA: b\r\n").state, HeadScan::State::Incomplete);
}

TEST(HttpHostCheck, OnlyTheStationsOwnNames)
{
    struct Case {
        const char* listen;
        const char* host;
        bool allowed;
    };
    const std::vector<std::string> names{"Station.Example"};
    const Case cases[] = {
        {"127.0.0.1", "127.0.0.1:8080", true},
        {"127.0.0.1", "LocalHost:8080", true},
        {"127.0.0.1", "[::1]:8080", true},
        {"127.0.0.1", "station.example:8080", true},
        {"127.0.0.1", "evil.example:8080", false}, // a rebound name
        {"127.0.0.1", "127.0.0.1:8081", false},
        {"127.0.0.1", "127.0.0.1", false}, // port 80
        {"127.0.0.1", "localhost.:8080", false},
        {"127.0.0.1", "192.168.1.5:8080", false},
        {"localhost", "localhost:8080", true},
        {"::1", "[::1]:8080", true},
        {"192.168.1.5", "192.168.1.5:8080", true},
        {"192.168.1.5", "192.168.1.6:8080", false},
        {"192.168.1.5", "evil.example:8080", false},
        // Every address: any address literal, never an unknown name.
        {"0.0.0.0", "10.1.2.3:8080", true},
        {"0.0.0.0", "[fe80::1]:8080", true},
        {"0.0.0.0", "station.example:8080", true},
        {"0.0.0.0", "evil.example:8080", false},
        {"0.0.0.0", "10.1.2.3.4:8080", false},
        {"::", "[2001:db8::1]:8080", true},
        {"fe80::1", "[FE80::1]:8080", true},
    };
    for (const auto& c : cases) {
        const HostCheck check(c.listen, 8080, names);
        const auto authority = parseAuthority(c.host);
        ASSERT_TRUE(authority) << c.host;
        EXPECT_EQ(check.allows(*authority), c.allowed) << c.listen << " " << c.host;
    }
    EXPECT_TRUE(HostCheck("127.0.0.1", 80, {}).allows(*parseAuthority("localhost")));
    EXPECT_TRUE(HostCheck("127.0.0.1", 80, {}).allows(*parseAuthority("localhost:")));
    for (const char* bad : {"", ":80", "a b", "a:b", "a:65536", "[::1", "[x]:80", "a/b", "a@b", "[::1%eth0]"})
        EXPECT_FALSE(parseAuthority(bad)) << bad;
}

TEST(HttpStreamQueue, BoundedInEventsAndBytesOneSnapshotWaiting)
{
    const auto take = [](StreamQueue& queue) {
        std::string out;
        for (const auto& event : queue.take(100, 1 << 20))
            out += *event;
        return out;
    };
    StreamQueue queue(4, 10);
    queue.push(text("a"));
    queue.pushSnapshot(text("S1"));
    queue.push(text("b"));
    queue.pushSnapshot(text("S2")); // the first has not been written: it goes
    queue.push(text("c"));
    EXPECT_EQ(queue.size(), 4u);
    EXPECT_EQ(queue.bytes(), 5u);
    EXPECT_EQ(take(queue), "abS2c");
    queue.pushSnapshot(text("S3")); // taken already: this one waits anew
    EXPECT_EQ(take(queue), "S3");

    // Snapshots count against neither bound; other events against both.
    for (int i = 0; i < 50; ++i)
        queue.pushSnapshot(text(std::string(100, 's')));
    queue.push(text("12345"));
    queue.push(text("12345"));
    EXPECT_FALSE(queue.overflowed());
    queue.push(text("1"));
    EXPECT_TRUE(queue.overflowed()) << "11 bytes waiting";
    EXPECT_EQ(queue.size(), 0u) << "an overflowed queue lets go of its events";

    StreamQueue counted(2, 1000);
    counted.push(text("a"));
    counted.push(text("b"));
    EXPECT_FALSE(counted.overflowed());
    counted.push(text("c"));
    EXPECT_TRUE(counted.overflowed());

    // One write takes what fits, but always at least one event.
    StreamQueue big(10, 1000);
    big.push(text(std::string(300, 'x')));
    big.push(text(std::string(300, 'y')));
    big.push(text(std::string(300, 'z')));
    EXPECT_EQ(big.take(10, 100).size(), 1u);
    EXPECT_EQ(big.take(10, 700).size(), 2u);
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
        {"localhost:8080", true, "localhost", 8080},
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
    EXPECT_TRUE(isLoopback("localhost"));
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
    EXPECT_NE(page.find("<script type=\"module\" src=\"/app.js\"></script>"), std::string::npos);

    for (const char* path :
         {"/app.js", "/style.css", "/leaflet/leaflet.js", "/leaflet/leaflet.css", "/icons/help.svg"})
        EXPECT_EQ(get(port, path).rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << path;

    // Every module the page's modules import is built in and served as a script.
    for (std::size_t i = 0; i < assetCount; ++i) {
        const std::string_view body = assets[i].body;
        if (assets[i].contentType != "text/javascript" || assets[i].path.starts_with("/leaflet/")) continue;
        for (std::size_t at = body.find("from './"); at != std::string_view::npos;
             at = body.find("from './", at + 1)) {
            const std::size_t end = body.find('\'', at + 8);
            ASSERT_NE(end, std::string_view::npos);
            const std::string imported = "/" + std::string(body.substr(at + 8, end - at - 8));
            const Asset* found = findAsset(imported);
            ASSERT_NE(found, nullptr) << assets[i].path << " imports " << imported;
            EXPECT_EQ(found->contentType, "text/javascript") << imported;
        }
    }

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

// The history routes: handed to the store's reader, answered from its
// thread; without a store, 404 with the reason.
TEST_F(ServerTest, HistoryRoutesAreAnsweredByTheStoresReader)
{
    start();
    for (const char* path : {"/api/coverage", "/api/logbook?date=2026-12-13", "/api/history"}) {
        const std::string answer = get(port, path);
        EXPECT_EQ(answer.rfind("HTTP/1.1 404 ", 0), 0u) << path;
        EXPECT_NE(answer.find("Content-Type: application/json"), std::string::npos) << path;
        EXPECT_NE(answer.find(noHistoryJson), std::string::npos) << path;
    }
    server.stop();

    std::mutex mutex;
    std::vector<std::string> asked;
    std::vector<std::thread> readers;
    ServerOptions options;
    options.history = [&](const Request& request, HistoryReply reply) {
        std::lock_guard lock(mutex);
        asked.push_back(request.method + " " + request.path + " " + request.query);
        readers.emplace_back([reply, path = request.path] {
            reply({path == "/api/history" ? 400 : 200, R"({"a":1})"});
        });
    };
    start(options);
    const std::string answer = get(port, "/api/logbook?date=2026-12-13");
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer;
    EXPECT_NE(answer.find("Content-Type: application/json\r\n"), std::string::npos);
    EXPECT_NE(answer.find("Content-Length: 7\r\n"), std::string::npos);
    EXPECT_EQ(answer.substr(answer.size() - 7), R"({"a":1})");
    EXPECT_EQ(get(port, "/api/history?from=x").rfind("HTTP/1.1 400 ", 0), 0u);
    const std::string head = get(port, "/api/coverage", "HEAD");
    EXPECT_EQ(head.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    EXPECT_EQ(head.substr(head.size() - 4), "\r\n\r\n") << "HEAD sends no body";
    // Neither another method nor another host reaches the reader.
    EXPECT_EQ(get(port, "/api/coverage", "POST").rfind("HTTP/1.1 405 ", 0), 0u);
    HttpClient foreign(port);
    foreign.send("GET /api/coverage HTTP/1.1\r\nHost: evil.example\r\n\r\n");
    EXPECT_EQ(foreign.readAll().rfind("HTTP/1.1 421 ", 0), 0u);
    server.stop();
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(asked, (std::vector<std::string>{"GET /api/logbook date=2026-12-13", "GET /api/history from=x",
                                               "HEAD /api/coverage "}));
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

    // Whole heads in one write: 8 KiB is taken, one byte more is not.
    const std::string start = request(port, "/app.js");
    const auto headOf = [&](std::size_t size) {
        return start.substr(0, start.size() - 2) + "X: " + std::string(size - start.size() - 5, 'a') +
               "\r\n\r\n";
    };
    ASSERT_EQ(headOf(maxHeadBytes).size(), maxHeadBytes);
    for (const auto& [size, status] :
         {std::pair{maxHeadBytes, "HTTP/1.1 200 "}, {maxHeadBytes + 1, "HTTP/1.1 431 "}}) {
        HttpClient client(port);
        client.send(headOf(size));
        EXPECT_EQ(client.readAll().rfind(status, 0), 0u) << size;
    }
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

// The table and the map show the one traffic state of a run: a help call
// acknowledged in the table leaves the map too.
TEST_F(ServerTest, TheMapShowsTheStateTheTableChanges)
{
    start();
    record::ManualClock clock(1'800'000'000'000);
    record::Pipeline pipeline(clock);
    traffic::TrafficState state;
    terminal::testing::FakeScreen::Shared screen;
    terminal::TableView table(std::make_unique<terminal::testing::FakeScreen>(screen), state);
    MapFeed map(server, state);
    pipeline.add(state);
    pipeline.add(table);
    pipeline.add(map);

    const auto snapshot = [&] {
        const std::string answer = get(port, "/api/snapshot");
        return answer.substr(answer.find("\r\n\r\n") + 4);
    };
    pipeline.dispatch("#FNF FC,1A2B,1,0,7,7,8B4741138D04E1", clock.now()); // distress
    pipeline.tick();
    ASSERT_NE(snapshot().find(R"("help":true)"), std::string::npos) << snapshot();
    EXPECT_EQ(state.helpCalls(), 1u);

    screen.inputs = {terminal::Input::Acknowledge};
    clock.advance(1000);
    pipeline.tick();
    EXPECT_EQ(state.helpCalls(), 0u);
    const std::string after = snapshot();
    EXPECT_EQ(after.find(R"("help":true)"), std::string::npos) << after;
}

TEST_F(ServerTest, StreamGivesEveryEventInOrder)
{
    start();
    HttpClient client(port);
    client.send(request(port, "/api/stream"));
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

// A place held by a client that has asked nothing goes to the newcomer.
TEST_F(ServerTest, IdleClientsMakeRoomForNewcomers)
{
    ServerOptions options;
    options.maxClients = 2;
    options.maxStreams = 1;
    start(options);
    const auto stream = openStreams(1);
    HttpClient idle(port); // connected, no request yet
    ASSERT_TRUE(eventually([&] { return server.stats().sockets == 2; }));
    EXPECT_EQ(get(port, "/").rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    EXPECT_TRUE(idle.closedByServer());
    EXPECT_EQ(server.stats().evicted, 1u);
    EXPECT_EQ(server.stats().refused, 0u);
}

// Only when every place is busy is a newcomer refused, and its socket is
// closed as soon as the 503 is written, whether or not the client closes.
TEST_F(ServerTest, BusyServerRefusesAndClosesAtOnce)
{
    ServerOptions options;
    options.maxClients = 2;
    options.maxStreams = 2;
    start(options);
    const auto streams = openStreams(2);
    HttpClient late(port); // refused on arrival, before it could ask
    ASSERT_TRUE(eventually([&] { return server.stats().refused == 1; }));
    EXPECT_TRUE(eventually([&] { return server.stats().sockets == 2; })) << "the refused socket is kept open";
    EXPECT_EQ(late.readAll().rfind("HTTP/1.1 503 ", 0), 0u);
    EXPECT_EQ(server.stats().peakSockets, 3u);
}

// Streams have a smaller share: with every stream place taken, pages load.
TEST_F(ServerTest, StreamsLeaveRoomForPageLoads)
{
    ServerOptions options;
    options.maxClients = 4;
    options.maxStreams = 2;
    start(options);
    const auto streams = openStreams(2);
    EXPECT_EQ(get(port, "/api/stream").rfind("HTTP/1.1 503 ", 0), 0u);
    for (const char* path : {"/", "/app.js", "/api/snapshot"})
        EXPECT_EQ(get(port, path).rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << path;
    EXPECT_EQ(server.stats().streamClients, 2u);
}

// However many connect, the server holds at most a quarter of the open-file
// limit (and never more than its clients need), and still answers.
TEST_F(ServerTest, SocketsStayWellBelowTheOpenFileLimit)
{
    ServerOptions options;
    options.openFileLimit = 64;
    start(options);
    EXPECT_EQ(server.stats().socketLimit, 16u);
    std::vector<std::unique_ptr<HttpClient>> crowd;
    for (int i = 0; i < 60; ++i) {
        crowd.push_back(std::make_unique<HttpClient>(port));
        if (i % 2 == 0) crowd.back()->send(request(port, "/api/stream"));
    }
    EXPECT_EQ(get(port, "/").rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    EXPECT_LE(server.stats().peakSockets, 16u);
    EXPECT_GE(server.stats().connections, 61u) << "every connection was taken in turn";
}

TEST_F(ServerTest, AnswersOnlyItsOwnHostNames)
{
    start();
    const std::string self = "127.0.0.1:" + std::to_string(port);
    struct Case {
        std::string head;
        const char* status;
    };
    const Case cases[] = {
        {"GET /api/snapshot HTTP/1.1\r\nHost: " + self + "\r\n\r\n", "HTTP/1.1 200 "},
        {"GET /api/snapshot HTTP/1.1\r\nHost: localhost:" + std::to_string(port) + "\r\n\r\n",
         "HTTP/1.1 200 "},
        {"GET /api/snapshot HTTP/1.1\r\nHost: rebound.example:" + std::to_string(port) + "\r\n\r\n",
         "HTTP/1.1 421 "},
        {"GET /api/snapshot HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "HTTP/1.1 421 "},
        {"GET /api/snapshot HTTP/1.1\r\n\r\n", "HTTP/1.1 400 "},
        {"GET /api/snapshot HTTP/1.1\r\nHost: a b\r\n\r\n", "HTTP/1.1 400 "},
        {"GET http://" + self + "/api/snapshot HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 200 "},
        {"GET http://rebound.example:" + std::to_string(port) + "/ HTTP/1.1\r\nHost: " + self + "\r\n\r\n",
         "HTTP/1.1 421 "},
        {"GET / HTTP/1.1\r\nHost: " + self + "\r\nContent-Length: 5\r\n\r\nhello", "HTTP/1.1 413 "},
        {"GET / HTTP/1.1\r\nHost: " + self + "\r\nTransfer-Encoding: chunked\r\n\r\n", "HTTP/1.1 411 "},
    };
    for (const auto& c : cases) {
        HttpClient client(port);
        client.send(c.head);
        const std::string answer = client.readAll();
        EXPECT_EQ(answer.rfind(c.status, 0), 0u) << c.head << "\n" << answer.substr(0, 100);
        if (answer.rfind("HTTP/1.1 421 ", 0) == 0) {
            EXPECT_EQ(answer.find("\"entries\""), std::string::npos);
        }
    }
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
    stalled.send(request(port, "/api/stream"));
    HttpClient reader(port);
    reader.send(request(port, "/api/stream"));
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

// Only the newest snapshot waits for a client that does not read, so its
// queue stays within one snapshot however many are published; a reading
// client ends with the newest one.
TEST_F(ServerTest, OneSnapshotWaitsForAStuckClient)
{
    start();
    HttpClient stalled(port);
    stalled.socket().set_option(asio::socket_base::receive_buffer_size(4096));
    stalled.send(request(port, "/api/stream"));
    HttpClient reader(port);
    reader.send(request(port, "/api/stream"));
    reader.readUntil("retry: 2000\n\n");
    ASSERT_TRUE(eventually([&] { return server.stats().streamClients == 2; }));

    const std::size_t size = 200'000;
    std::uint64_t peak = 0;
    for (int i = 0; i < 40; ++i) {
        std::string event = "event: snapshot\ndata: " + std::to_string(i) + " ";
        event += std::string(size - event.size() - 2, 'x') + "\n\n";
        server.publishSnapshotEvent(text(event));
        peak = std::max(peak, server.stats().queuedBytes);
    }
    EXPECT_LE(peak, 2 * size) << "the reader's and the stuck client's one snapshot each";
    const std::string got = reader.readUntil("data: 39 ");
    EXPECT_NE(got.find("data: 39 "), std::string::npos);
    EXPECT_EQ(server.stats().droppedClients, 0u);
    EXPECT_TRUE(eventually([&] { return server.stats().queuedBytes <= size; }));
}

#ifndef _WIN32
// With no descriptor left, accept fails; the server waits before it tries
// again instead of spinning, and takes the connection once one is free.
TEST_F(ServerTest, BacksOffWhileOutOfDescriptors)
{
    // A limit low enough to fill, put back at the end.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    low.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 512);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    start();

    // The client's socket exists before the descriptors run out.
    asio::io_context io;
    asio::ip::tcp::socket client(io);
    client.open(asio::ip::tcp::v4());
    std::vector<int> fillers;
    for (int fd = dup(client.native_handle()); fd >= 0; fd = dup(client.native_handle()))
        fillers.push_back(fd);
    const auto began = std::chrono::steady_clock::now();
    client.connect({asio::ip::make_address("127.0.0.1"), port});
    const bool failed = eventually([&] { return server.stats().acceptErrors >= 4; });
    const auto took = std::chrono::steady_clock::now() - began;
    for (const int fd : fillers)
        close(fd);
    setrlimit(RLIMIT_NOFILE, &saved);
    ASSERT_TRUE(failed);
    // Three pauses at the least between the first try and the fourth; a
    // server that tried again at once would fail thousands of times here.
    EXPECT_GE(took, std::chrono::milliseconds(300));

    asio::write(client, asio::buffer(request(port, "/api/snapshot")));
    std::string answer;
    asio::error_code ec;
    char buffer[4096];
    while (!ec)
        answer.append(buffer, client.read_some(asio::buffer(buffer), ec));
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 ", 0), 0u);
}
#endif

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
