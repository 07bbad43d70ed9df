#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "http/request.h"
#include "http/send_gate.h"
#include "http/server.h"
#include "tests/http/http_client.h"

namespace tarvo::http {
namespace {

using test::HttpClient;

const std::string token = "0123456789abcdef0123456789abcdef";

// The status of an answer's head, and its body.
int statusOf(const std::string& answer)
{
    return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::stoi(answer.substr(9, 3)) : 0;
}

std::string bodyOf(const std::string& answer)
{
    const auto end = answer.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

std::string sendHead(const std::string& fields, std::size_t length,
                     const std::string& host = "127.0.0.1:8080")
{
    return "POST /api/send HTTP/1.1\r\nHost: " + host + "\r\n" + fields +
           "Content-Length: " + std::to_string(length) + "\r\n\r\n";
}

// A gate whose handler records what it was given, and refuses text
// holding "refuse" as the sender would.
struct GateFixture {
    std::vector<SendRequest> given;
    std::uint64_t nextId = 41;
    SendGate gate{
        SendGate::Options{token, 2}, [this](const SendRequest& request) {
            given.push_back(request);
            if (request.text.find("refuse") != std::string::npos)
                return SendOutcome{std::nullopt, "the text holds 'x', which Windows-1252 cannot hold"};
            return SendOutcome{++nextId, {}};
        }};

    // The whole answer, head and body, to a request at `nowMs`.
    std::pair<int, std::string> post(const std::string& fields, const std::string& body,
                                     std::int64_t nowMs = 0, const std::string& method = "POST")
    {
        std::string head = sendHead(fields, body.size());
        head.replace(0, 4, method); // "POST" -> the method given
        const auto request = parseRequestHead(head);
        EXPECT_TRUE(request) << head;
        if (!request) return {0, {}};
        if (auto refusal = gate.admit(*request, nowMs))
            return {statusOf(refusal->head), refusal->head + std::string(refusal->body)};
        const Reply reply = gate.finish(body, nowMs);
        return {statusOf(reply.head), reply.head + std::string(reply.body)};
    }
};

const std::string bearer = "Authorization: Bearer " + token + "\r\n";

TEST(HttpSendGate, RefusalsBeforeAndAfterTheBody)
{
    struct Case {
        std::string name;
        std::string fields;
        std::string body;
        int status;
        std::string inAnswer; // a header or reason the answer must hold
    };
    const std::string ok = R"({"text":"Hallo Welt"})";
    const std::vector<Case> cases = {
        {"queued", bearer, ok, 202, R"({"id":42,"outcome":"queued"})"},
        {"bearer in any case", "Authorization: bearer " + token + "\r\n", ok, 202, "\"id\""},
        {"no token", "", ok, 401, "WWW-Authenticate: Bearer"},
        {"wrong token", "Authorization: Bearer " + token.substr(1) + "0\r\n", ok, 401, "wrong"},
        {"token a prefix", "Authorization: Bearer " + token.substr(0, 31) + "\r\n", ok, 401, ""},
        {"token longer", "Authorization: Bearer " + token + "0\r\n", ok, 401, ""},
        {"not bearer", "Authorization: Basic " + token + "\r\n", ok, 401, ""},
        {"own origin", bearer + "Origin: http://127.0.0.1:8080\r\n", ok, 202, ""},
        {"own origin, sec-fetch same-origin",
         bearer + "Origin: HTTP://127.0.0.1:8080\r\nSec-Fetch-Site: same-origin\r\n", ok, 202, ""},
        {"other port", bearer + "Origin: http://127.0.0.1:8081\r\n", ok, 403, "not from this map's page"},
        {"other host", bearer + "Origin: http://127.0.0.2:8080\r\n", ok, 403, ""},
        {"https origin", bearer + "Origin: https://127.0.0.1:8080\r\n", ok, 403, ""},
        {"null origin", bearer + "Origin: null\r\n", ok, 403, ""},
        {"cross-site", bearer + "Sec-Fetch-Site: cross-site\r\n", ok, 403, ""},
        {"same-site", bearer + "Sec-Fetch-Site: same-site\r\n", ok, 403, ""},
        {"cross origin without a token too", "Origin: http://127.0.0.2\r\n", ok, 403, ""},
        {"too big", bearer, std::string(maxSendBody + 1, ' '), 413, "1024"},
        {"chunked", bearer + "Transfer-Encoding: chunked\r\n", "", 411, ""},
        {"not json", bearer, "text=hello", 400, "JSON object"},
        {"json array", bearer, "[1]", 400, "JSON object"},
        {"no text", bearer, R"({"to":"08:1234"})", 400, "\\\"text\\\""},
        {"empty text", bearer, R"({"text":""})", 400, "\\\"text\\\""},
        {"text not a string", bearer, R"({"text":5})", 400, "\\\"text\\\""},
        {"bad address", bearer, R"({"text":"hi","to":"08-1234"})", 400, "MM:DDDD"},
        {"ack not a bool", bearer, R"({"text":"hi","ack":"yes"})", 400, "\\\"ack\\\""},
        {"the sender refuses", bearer, R"({"text":"refuse me"})", 400, "Windows-1252"},
        // Read one way here, the other way by another reader: neither.
        {"text twice", bearer, R"({"text":"hi","text":"there"})", 400, "\\\"text\\\" twice"},
        {"to twice", bearer, R"({"text":"hi","to":"08:1234","to":"00:0000"})", 400, "\\\"to\\\" twice"},
        {"another member twice", bearer, R"({"text":"hi","x\n":1,"x\n":2})", 400, "a member twice"},
    };
    for (const auto& c : cases) {
        GateFixture f;
        const auto [status, answer] = f.post(c.fields, c.body);
        EXPECT_EQ(status, c.status) << c.name << "\n" << answer;
        EXPECT_NE(answer.find(c.inAnswer), std::string::npos) << c.name << "\n" << answer;
        // Only a request that got past every check reaches the sender.
        const bool reached = c.status == 202 || c.name == "the sender refuses";
        EXPECT_EQ(f.given.size(), reached ? 1u : 0u) << c.name;
        // Every refusal is JSON with the reason, for the page to show.
        rapidjson::Document json;
        json.Parse(bodyOf(answer).c_str());
        EXPECT_TRUE(json.IsObject() && (json.HasMember("error") || json.HasMember("id"))) << c.name;
    }
    GateFixture get;
    EXPECT_EQ(get.post(bearer, "", 0, "GET").first, 405);
    EXPECT_NE(get.post(bearer, "", 0, "GET").second.find("Allow: POST"), std::string::npos);
}

TEST(HttpSendGate, TakesTheFieldsAsGiven)
{
    GateFixture f;
    ASSERT_EQ(f.post(bearer, R"({"text":"Grüße","to":"08:0ab1","ack":true,"other":1})").first, 202);
    ASSERT_EQ(f.post(bearer, R"({"text":"x","to":"","ack":false})").first, 202);
    ASSERT_EQ(f.given.size(), 2u);
    EXPECT_EQ(f.given[0].text, "Grüße");
    ASSERT_TRUE(f.given[0].to);
    EXPECT_EQ(fanet::formatAddress(*f.given[0].to), "08:0AB1");
    EXPECT_TRUE(f.given[0].ack);
    EXPECT_FALSE(f.given[1].to); // empty: to everyone
    EXPECT_FALSE(f.given[1].ack);
}

TEST(HttpSendGate, RateLimitCountsQueuedMessagesOverAMinute)
{
    GateFixture f; // 2 a minute
    EXPECT_EQ(f.post(bearer, R"({"text":"a"})", 1'000).first, 202);
    // A refused text does not use up the minute.
    EXPECT_EQ(f.post(bearer, R"({"text":"refuse"})", 2'000).first, 400);
    EXPECT_EQ(f.post(bearer, R"({"text":"b"})", 30'000).first, 202);
    const auto [status, answer] = f.post(bearer, R"({"text":"c"})", 40'000);
    EXPECT_EQ(status, 429);
    // The first frees its place at 61 s: 21 s from now.
    EXPECT_NE(answer.find("Retry-After: 21\r\n"), std::string::npos) << answer;
    // Without the token it is 401 still: the limit tells nothing to strangers.
    EXPECT_EQ(f.post("", R"({"text":"c"})", 40'000).first, 401);
    EXPECT_EQ(f.post(bearer, R"({"text":"c"})", 61'000).first, 202);
    EXPECT_EQ(f.post(bearer, R"({"text":"d"})", 61'500).first, 429);
}

TEST(HttpSendGate, TokensCompareWholeAndAreNew)
{
    EXPECT_TRUE(sameToken("abc", "abc"));
    EXPECT_FALSE(sameToken("abd", "abc"));
    EXPECT_FALSE(sameToken("ab", "abc"));
    EXPECT_FALSE(sameToken("abcd", "abc"));
    EXPECT_FALSE(sameToken("", ""));
    const std::string a = makeSendToken();
    const std::string b = makeSendToken();
    EXPECT_EQ(a.size(), 64u);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(a, b);
}

// The server reads the body after the head, within the request's time.
class SendServerTest : public testing::Test {
  protected:
    void SetUp() override
    {
        ServerOptions options;
        options.port = 0;
        options.sendToken = token;
        options.sendsPerMinute = 100;
        options.send = [this](const SendRequest& request) {
            texts.push_back(request.text); // the server's thread; read after its answer
            return SendOutcome{texts.size(), {}};
        };
        std::string error;
        ASSERT_TRUE(server.start(options, error)) << error;
        port = server.port();
        host = "127.0.0.1:" + std::to_string(port);
    }

    Server server;
    unsigned short port = 0;
    std::string host;
    std::vector<std::string> texts;
};

TEST_F(SendServerTest, ReadsTheBodyInPiecesAndNoMore)
{
    const std::string body = R"({"text":"in two pieces"})";
    HttpClient client(port);
    client.send(sendHead(bearer, body.size(), host) + body.substr(0, 5));
    std::this_thread::yield();
    // The rest later, and a second request behind it that is not read.
    client.send(body.substr(5) + "POST /api/send HTTP/1.1\r\n");
    const std::string answer = client.readAll();
    EXPECT_EQ(statusOf(answer), 202) << answer;
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "in two pieces");
}

TEST_F(SendServerTest, RefusesATooBigBodyWithoutWaitingForIt)
{
    HttpClient client(port);
    // A megabyte announced, none sent: the answer comes anyway, at once.
    client.send(sendHead(bearer, 1 << 20, host));
    const std::string answer = client.readUntil("\r\n\r\n");
    EXPECT_EQ(statusOf(answer), 413) << answer;
    EXPECT_TRUE(texts.empty());
}

TEST_F(SendServerTest, OtherRoutesAndHostsAreAsBefore)
{
    // Another path: GET's routes refuse a POST.
    HttpClient other(port);
    other.send("POST /api/snapshot HTTP/1.1\r\nHost: " + host + "\r\nContent-Length: 0\r\n\r\n");
    const std::string answer = other.readAll();
    EXPECT_EQ(statusOf(answer), 405);
    EXPECT_NE(answer.find("Allow: GET, HEAD"), std::string::npos);
    // A host the server does not answer to (as a rebound name is) never
    // reaches the gate.
    HttpClient rebound(port);
    const std::string body = R"({"text":"x"})";
    rebound.send(sendHead(bearer, body.size(), "127.0.0.2:" + std::to_string(port)) + body);
    EXPECT_EQ(statusOf(rebound.readAll()), 421);
    EXPECT_TRUE(texts.empty());
}

TEST(HttpSendServer, WithoutSendingThePathIsNotServed)
{
    Server server;
    ServerOptions options;
    options.port = 0;
    std::string error;
    ASSERT_TRUE(server.start(options, error)) << error;
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    HttpClient post(server.port());
    post.send(sendHead(bearer, 2, host) + "{}");
    EXPECT_EQ(statusOf(post.readAll()), 405);
    HttpClient get(server.port());
    get.send("GET /api/send HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
    EXPECT_EQ(statusOf(get.readAll()), 404);
}

} // namespace
} // namespace tarvo::http
