#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "fanet/protocol.h"
#include "http/request.h"
#include "http/response.h"

namespace tarvo::http {

// The one route that takes a body: POST /api/send (docs/http.md, "Sending").
inline constexpr std::string_view sendPath = "/api/send";
// The most of a body read; a longer one is refused before any of it is read.
inline constexpr std::size_t maxSendBody = 1024;

// A message the page asks to send, as its JSON body gave it.
struct SendRequest {
    std::string text; // UTF-8
    std::optional<fanet::Address> to;
    bool ack = false;
};

// What became of it: queued with an id, or refused with the reason (the
// text cannot be sent), or neither (the queue is full).
struct SendOutcome {
    std::optional<std::uint64_t> id;
    std::string refusal;
};

// Hands a message to the sender; called on the server's thread.
using SendHandler = std::function<SendOutcome(const SendRequest&)>;

// Judges requests to send: the token, where the request comes from, its
// size, how many came in the last minute. One per server, used on its
// thread only.
class SendGate {
  public:
    struct Options {
        std::string token; // what "Authorization: Bearer" must carry
        int perMinute = 6; // messages queued in any minute, on top of the sender's own cap
    };
    SendGate(Options options, SendHandler handler);

    // Before any of the body is read: the refusal, or nullopt when the body
    // (request.contentLength bytes, at most maxSendBody) is to be read and
    // given to finish().
    std::optional<Reply> admit(const Request& request, std::int64_t nowMs);
    // The answer to an admitted request with its whole body.
    Reply finish(std::string_view body, std::int64_t nowMs);

  private:
    Options options_;
    SendHandler handler_;
    std::deque<std::int64_t> queuedAt_; // the last minute's
};

// True when `given` is `expected`, in a time that does not depend on where
// they differ; never for an empty `expected`.
bool sameToken(std::string_view given, std::string_view expected);

// A new token: 256 bits as 64 hexadecimal digits.
std::string makeSendToken();

} // namespace tarvo::http
