#pragma once

#include <functional>
#include <string>

#include "weather/outcome.h"

namespace tarvo::weather {

struct CurlLimits {
    long connectTimeout_ms = 10'000;
    long timeout_ms = 30'000;        // the whole transfer
    std::size_t maxBody = 16 * 1024; // more of an answer is not read
    std::string caFile;              // empty: the system's certificate authorities
    // Asked while a transfer runs (about once a second at least): true ends
    // it at once, so that a run stops without waiting for a slow service.
    std::function<bool()> abort;
};

// The HTTP client on libcurl: one GET at a time, TLS verified, no
// redirects followed, bounded in time and in what it reads.
class CurlClient final : public HttpClient {
  public:
    explicit CurlClient(CurlLimits limits = {});
    ~CurlClient() override;
    CurlClient(const CurlClient&) = delete;
    CurlClient& operator=(const CurlClient&) = delete;
    Answer get(const Request& request) override;

  private:
    CurlLimits limits_;
    void* curl_ = nullptr; // CURL*, reused so connections are kept
};

} // namespace tarvo::weather
