#include "store/location.h"

namespace tarvo::store {

namespace {

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// Drops `password=...` from a URL's parameters, with its separator.
std::string withoutPasswordParameter(std::string url)
{
    const std::size_t query = url.find('?');
    if (query == std::string::npos) return url;
    std::string kept = url.substr(0, query);
    char separator = '?';
    std::string_view rest = std::string_view(url).substr(query + 1);
    while (!rest.empty()) {
        const std::size_t end = rest.find('&');
        const std::string_view parameter = rest.substr(0, end);
        if (!startsWith(parameter, "password=") && !parameter.empty()) {
            kept += separator;
            kept += parameter;
            separator = '&';
        }
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return kept;
}

} // namespace

bool isPostgresLocation(std::string_view location)
{
    return startsWith(location, "postgresql://") || startsWith(location, "postgres://");
}

std::string shownLocation(std::string_view location)
{
    if (!isPostgresLocation(location)) return std::string(location);
    std::string url(location);
    const std::size_t authority = url.find("://") + 3;
    // The user part ends at the last '@' before the path: a password may
    // hold '@' only percent-encoded, but take the last to be safe.
    const std::size_t pathStart = url.find_first_of("/?", authority);
    const std::size_t at = url.rfind('@', pathStart == std::string::npos ? std::string::npos : pathStart);
    if (at != std::string::npos && at >= authority) {
        const std::size_t colon = url.find(':', authority);
        if (colon != std::string::npos && colon < at) url.erase(colon, at - colon);
    }
    return withoutPasswordParameter(std::move(url));
}

} // namespace tarvo::store
