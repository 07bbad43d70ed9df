#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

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
// published), the event stream; 405 for methods other than GET and HEAD,
// 404 for anything else. HEAD gets the head alone.
Reply answer(const Request& request, const std::shared_ptr<const std::string>& snapshot);

// Short answers outside routing: 400, 431, 503.
Reply errorReply(int status);

} // namespace tarvo::http
