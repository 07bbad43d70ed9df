// libFuzzer target: arbitrary bytes as what a client sends the live map's
// server, through the head scan, the request parser, the host check and the
// routing, as the server's connection does it.
//
// Every run checks the scan (a complete head ends with its empty line and
// is at most 8 KiB; a longer one is refused) and every answer's head: lines
// ending in CR LF and nothing else, only printable ASCII, a status line, the
// security headers and "Connection: close" exactly once each, and a
// Content-Length that is the body's length (HEAD: the length a GET gets, no
// body); no Content-Length only for the event stream, which has no body.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "http/host_check.h"
#include "http/request.h"
#include "http/response.h"

namespace {

using namespace tarvo::http;

[[noreturn]] void fail(const char* what, std::string_view text)
{
    std::fprintf(stderr, "http_fuzz: %s\n%.*s\n", what, static_cast<int>(text.size()), text.data());
    std::abort();
}

std::size_t count(std::string_view text, std::string_view part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

void checkReply(const Reply& reply, bool headRequest)
{
    const std::string_view head = reply.head;
    if (head.size() < 4 || head.substr(head.size() - 4) != "\r\n\r\n")
        fail("head does not end with an empty line", head);
    for (std::size_t i = 0; i < head.size(); ++i) {
        const auto c = static_cast<unsigned char>(head[i]);
        if (c == '\r' && (i + 1 >= head.size() || head[i + 1] != '\n')) fail("CR without LF", head);
        if (c == '\n' && (i == 0 || head[i - 1] != '\r')) fail("LF without CR", head);
        if ((c < 0x20 && c != '\r' && c != '\n') || c >= 0x7F) fail("byte outside printable ASCII", head);
    }
    if (head.rfind("HTTP/1.1 ", 0) != 0 || head.size() < 13 || head[12] != ' ') fail("no status line", head);
    for (int i = 9; i < 12; ++i)
        if (head[i] < '0' || head[i] > '9') fail("status is no number", head);
    const std::string policy = "\r\nContent-Security-Policy: " + std::string(contentSecurityPolicy) + "\r\n";
    for (const std::string_view field :
         {std::string_view(policy), std::string_view("\r\nX-Content-Type-Options: nosniff\r\n"),
          std::string_view("\r\nReferrer-Policy: no-referrer\r\n"),
          std::string_view("\r\nConnection: close\r\n")})
        if (count(head, field) != 1) fail("a security header missing or twice", head);

    const std::size_t at = head.find("\r\nContent-Length: ");
    if (at == std::string_view::npos) {
        if (head.find("\r\nContent-Type: text/event-stream\r\n") == std::string_view::npos)
            fail("no Content-Length outside the stream", head);
        if (!reply.body.empty()) fail("the stream's head with a body", head);
        return;
    }
    if (count(head, "\r\nContent-Length: ") != 1) fail("two Content-Lengths", head);
    const std::size_t start = at + 18;
    const std::size_t end = head.find("\r\n", start);
    const std::string digits(head.substr(start, end - start));
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
        fail("Content-Length is no number", head);
    const unsigned long long length = std::strtoull(digits.c_str(), nullptr, 10);
    if (headRequest) {
        if (!reply.body.empty()) fail("an answer to HEAD with a body", head);
    } else if (length != reply.body.size()) {
        fail("Content-Length is not the body's length", head);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // The parser on whatever arrived, complete or not: it reads nothing outside.
    (void)parseRequestHead(bytes);

    const HeadScan scan = scanHead(bytes);
    switch (scan.state) {
    case HeadScan::State::Incomplete:
        if (size >= maxHeadBytes) fail("8 KiB without an end, still waiting", bytes.substr(0, 200));
        return 0;
    case HeadScan::State::TooLarge:
        if (size < maxHeadBytes) fail("refused before 8 KiB", bytes);
        checkReply(errorReply(431), false);
        return 0;
    case HeadScan::State::Complete:
        break;
    }
    if (scan.length > maxHeadBytes || scan.length > size)
        fail("head longer than allowed", bytes.substr(0, 200));
    const std::string_view head = bytes.substr(0, scan.length);
    if (!head.ends_with("\n\n") && !head.ends_with("\n\r\n"))
        fail("head does not end with its empty line", head);

    // The server as it listens by default, on every address, and on one
    // with a name of its own.
    static const HostCheck checks[] = {HostCheck("127.0.0.1", 8080, {}), HostCheck("0.0.0.0", 80, {}),
                                       HostCheck("192.168.1.5", 8080, {"station.example"})};
    static const auto snapshot = std::make_shared<const std::string>(R"({"entries":[]})");
    const auto request = parseRequestHead(head);
    const bool headRequest = request && request->method == "HEAD";
    for (const HostCheck& check : checks) {
        const Reply reply = respond(head, check, snapshot);
        checkReply(reply, headRequest);
        // A request the check refused gets nothing but its refusal.
        if (request && reply.head.rfind("HTTP/1.1 200 ", 0) == 0) {
            const auto authority = parseAuthority(request->authority);
            if (!authority || !check.allows(*authority)) fail("answered a host not allowed", head);
        }
    }
    for (const int status : {400, 421, 431, 503})
        checkReply(errorReply(status), false);
    return 0;
}
