#pragma once

#include <optional>
#include <string>

#include "weather/request.h"

namespace tarvo::weather {

// What came back from one upload, as the HTTP client saw it.
struct Answer {
    int status = 0;                       // 0: no answer (see error)
    std::string body;                     // at most the client's limit
    std::optional<long> retryAfterHeader; // Retry-After, seconds
    std::string error;                    // the transfer's fault, URL already redacted
};

// What the gateway makes of an answer.
struct Outcome {
    enum class Kind {
        Sent,    // the service took the report
        Refused, // the service answered, but not yes (bad id, bad key, bad value)
        Limited, // 429: too soon; holds the station back `retryAfter_s`
        Failed,  // no answer: time-out, reset, refused connection, 5xx
        Stale,   // not sent: measured longer ago than the service takes
    };
    Kind kind = Kind::Failed;
    long retryAfter_s = 0;
    std::string text; // a short word on it, safe to show: no secret, no query
};

// Judges `answer` by `service`'s rules: Weather Underground says `success`,
// the others a 2xx status; 429's `retry_after` (JSON body) or Retry-After.
Outcome judge(Service service, const Answer& answer);

// The client's seam: sends one request, waits for its answer (bounded in
// time and size) and never throws. libcurl's on Linux; fakes in tests.
class HttpClient {
  public:
    virtual ~HttpClient() = default;
    virtual Answer get(const Request& request) = 0;
};

// One upload: the request through `client`, judged.
Outcome send(HttpClient& client, const Request& request);

} // namespace tarvo::weather
