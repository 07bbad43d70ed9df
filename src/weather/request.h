#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "weather/report.h"
#include "weather/service.h"

namespace tarvo::weather {

// One upload, as the HTTP client sends it: a GET of `url` with `headers`.
// Both may hold a secret (Windy's header, Weather Underground's query): a
// request is never printed; errors show redactUrl(url).
struct Request {
    Service service = Service::Windy;
    std::string url;
    std::vector<std::string> headers; // "Name: value"
};

// Who we are at a service: the id it gave and the secret from its file.
struct Account {
    std::string stationId;
    std::string secret;
};

// A new Windguru salt for every request (tests pass a fixed one).
using SaltSource = std::function<std::string()>;
std::string randomSalt();

// The upload of `report` to `service` at `baseUrl` (its upload address, a
// relay's or a stand-in's).
Request buildRequest(Service service, const Report& report, const Account& account, std::string_view baseUrl,
                     const SaltSource& salt = randomSalt);

// `url` without its query, fragment or user information: safe to show.
std::string redactUrl(std::string_view url);

// RFC 3986 percent-encoding of everything but unreserved characters; a
// space as '+' where a query is form-encoded (the services' examples).
std::string percentEncode(std::string_view text, bool spaceAsPlus = false);

// "YYYY-MM-DD HH:MM:SS" in UTC.
std::string formatDateUtc(TimeMs time);

// Lower-case hex MD5 of `text` (Windguru's hash).
std::string md5Hex(std::string_view text);

} // namespace tarvo::weather
