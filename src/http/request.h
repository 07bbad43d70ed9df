#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo::http {

// The largest request head taken, its empty last line included; a longer
// one is answered 431 and closed.
inline constexpr std::size_t maxHeadBytes = 8 * 1024;

// Where the bytes received so far stand.
struct HeadScan {
    enum class State {
        Incomplete, // no empty line yet, and room for one within maxHeadBytes
        Complete,   // the head is the first `length` bytes
        TooLarge,   // no head ends within maxHeadBytes: 431
    };
    State state = State::Incomplete;
    std::size_t length = 0;
};

// Looks for the empty line that ends a head ("\r\n\r\n", or "\n\n" from
// lenient clients) within the first maxHeadBytes bytes of `buffer`.
HeadScan scanHead(std::string_view buffer);

// What the server needs of a request head.
struct Request {
    std::string method;    // as sent, case kept (methods are case-sensitive)
    std::string path;      // the target's path without its query, e.g. "/api/snapshot"
    std::string query;     // what follows its "?", as sent (no fragment); "" for none
    std::string authority; // the host named: the Host field, or the authority of an absolute target
    // Bytes of body announced by Content-Length; the route decides how many
    // it takes (see bodyLimit in response.h).
    std::uint64_t contentLength = 0;
    // A Transfer-Encoding was sent: a body of a length not known ahead.
    bool lengthUnknown = false;
    // Fields a sending request is judged by (send_gate.h); absent when not
    // sent. A second copy of one of them makes the head no request.
    std::optional<std::string> origin;
    std::optional<std::string> secFetchSite;
    std::optional<std::string> authorization;
};

// The request of a complete head (as scanHead found it); nullopt when it is
// none (the caller answers 400): not "METHOD TARGET HTTP/1.x", a field line
// that is not "Name: value", no Host field or two, a bad Content-Length.
// Targets in origin form ("/path?query") and absolute form
// ("http://host:port/path", whose authority then counts, not the Host
// field). Never reads outside `head`.
std::optional<Request> parseRequestHead(std::string_view head);

// The value of the first `name=value` in a query ("a=1&b=2"), as sent: not
// percent-decoded, so a value that needs decoding fails the caller's own
// check. "" for a name without "=", nullopt for a name not there.
std::optional<std::string> queryParameter(std::string_view query, std::string_view name);

// ASCII letters compared without case, as HTTP compares field names,
// schemes and tokens.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

} // namespace tarvo::http
