#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo::http {

// The largest request head taken; a longer one is answered 431 and closed.
inline constexpr std::size_t maxHeadBytes = 8 * 1024;

// What the server needs of a request: no bodies, no header values.
struct Request {
    std::string method; // as sent, case kept (methods are case-sensitive)
    std::string path;   // the target without its query, e.g. "/api/snapshot"
};

// The length of the head in `buffer` up to and with the empty line that
// ends it ("\r\n\r\n", or "\n\n" from lenient clients); nullopt while incomplete.
std::optional<std::size_t> headLength(std::string_view buffer);

// The request line of a complete head: "METHOD TARGET HTTP/1.x". nullopt when
// it is not one (the caller answers 400). Never reads outside `head`.
std::optional<Request> parseRequestHead(std::string_view head);

} // namespace tarvo::http
