#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "http/host_check.h"
#include "http/request.h"

namespace tarvo::http {

// Allows the page's own script, style and data, and the map tiles' images;
// nothing else (no inline script, no other origin, no framing). data: images
// are Leaflet's blank stand-in for a tile it stops loading.
inline constexpr std::string_view contentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data: "
    "https://tile.openstreetmap.org; "
    "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

// "OK", "Not Found", ...
std::string_view statusText(int status);

// A whole response head with the security headers every answer carries and
// "Connection: close"; Content-Length when `length` is given.
std::string responseHead(int status, std::string_view contentType, std::string_view cacheControl,
                         const std::size_t* length, std::string_view extraHeaders = {});

// What to send for one request.
struct Reply {
    std::string head;
    std::string_view body;                   // points into `keep` or a built-in asset
    std::shared_ptr<const std::string> keep; // holds a body made for this reply
    bool stream = false;                     // the head opens an event stream: keep the client
};

// Answers one request: the page's files, the snapshot (the latest one
// published), the event stream, 404 with noHistoryJson for the history
// routes (history_route.h: a server with a store takes them first); 405 for methods other than GET and HEAD,
// 404 for anything else. HEAD gets the head alone. Nothing served takes a
// body: one announced is refused (411 without a length, 413 with one) before
// it is read. The one route that takes a body, POST /api/send, is the
// server's SendGate's (send_gate.h), when sending is on.
Reply answer(const Request& request, const std::shared_ptr<const std::string>& snapshot);

// A document published under a path (/api/status, /metrics): `body` as
// `contentType` to GET and HEAD; other methods get answer()'s 405.
struct Document {
    std::string contentType;
    std::shared_ptr<const std::string> body;
};
Reply documentReply(const Request& request, std::string_view contentType,
                    const std::shared_ptr<const std::string>& body);

// The document published under a path, if any.
using DocumentLookup = std::function<std::optional<Document>(const std::string& path)>;

// The answer to a complete request head (see scanHead): 400 when it is no
// request or names no valid host, 421 when the host is not one this server
// answers (hosts), else the document published under its path
// (documentReply), else answer().
Reply respond(std::string_view head, const HostCheck& hosts,
              const std::shared_ptr<const std::string>& snapshot, const DocumentLookup& documents = {});
// The same for a head already parsed (parseRequestHead; nullopt: none).
Reply respond(const std::optional<Request>& request, const HostCheck& hosts,
              const std::shared_ptr<const std::string>& snapshot, const DocumentLookup& documents = {});

// Short answers outside routing: 400, 431, 503.
Reply errorReply(int status);

// `body` as `contentType`, never cached.
Reply bodyReply(int status, std::string_view contentType, std::string body,
                std::string_view extraHeaders = {});

} // namespace tarvo::http
