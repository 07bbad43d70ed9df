#include "weather/curl_client.h"

#include <curl/curl.h>

#include <mutex>

namespace tarvo::weather {

namespace {

struct Body {
    std::string text;
    std::size_t limit = 0;
};

std::size_t collect(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& body = *static_cast<Body*>(user);
    const std::size_t n = size * count;
    const std::size_t room = body.limit > body.text.size() ? body.limit - body.text.size() : 0;
    body.text.append(data, std::min(n, room));
    return n; // the rest is read and dropped, so that the answer still counts
}

int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto& abort = *static_cast<const std::function<bool()>*>(user);
    return abort() ? 1 : 0; // non-zero ends the transfer
}

void initialiseOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

CurlClient::CurlClient(CurlLimits limits) : limits_(std::move(limits))
{
    initialiseOnce();
    curl_ = curl_easy_init();
}

CurlClient::~CurlClient()
{
    if (curl_ != nullptr) curl_easy_cleanup(static_cast<CURL*>(curl_));
}

Answer CurlClient::get(const Request& request)
{
    Answer answer;
    auto* curl = static_cast<CURL*>(curl_);
    if (curl == nullptr) {
        answer.error = "libcurl could not start";
        return answer;
    }
    curl_easy_reset(curl);
    Body body{{}, limits_.maxBody};
    char error[CURL_ERROR_SIZE] = {};
    curl_slist* headers = nullptr;
    for (const std::string& header : request.headers)
        headers = curl_slist_append(headers, header.c_str());

    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "tarvo-weather");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L); // a redirect would carry the secret elsewhere
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L); // no SIGALRM in a threaded program
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, limits_.connectTimeout_ms);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, limits_.timeout_ms);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    if (!limits_.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, limits_.caFile.c_str());
    if (limits_.abort) {
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &limits_.abort);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }

    const CURLcode result = curl_easy_perform(curl);
    curl_slist_free_all(headers);
    if (result != CURLE_OK) {
        // libcurl's own words, and the address without its query; what a
        // keeper can act on first.
        std::string said = error[0] != '\0' ? error : curl_easy_strerror(result);
        if (result == CURLE_PEER_FAILED_VERIFICATION)
            said = "certificate not trusted (give the service's authority as ca-file): " + said;
        else if (result == CURLE_SSL_CACERT_BADFILE)
            said = "the CA file cannot be used: " + said;
        answer.error = said + " (" + redactUrl(request.url) + ")";
        return answer;
    }
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    answer.status = static_cast<int>(status);
    answer.body = std::move(body.text);
    curl_off_t retry = 0;
    if (curl_easy_getinfo(curl, CURLINFO_RETRY_AFTER, &retry) == CURLE_OK && retry > 0)
        answer.retryAfterHeader = static_cast<long>(retry);
    return answer;
}

} // namespace tarvo::weather
