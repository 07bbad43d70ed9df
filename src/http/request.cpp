#include "http/request.h"

#include <algorithm>
#include <charconv>

namespace tarvo::http {

HeadScan scanHead(std::string_view buffer)
{
    // Only an end that completes a head of at most maxHeadBytes counts: a
    // longer head is refused however it arrives.
    const std::size_t limit = std::min(buffer.size(), maxHeadBytes);
    for (std::size_t i = 0; i < limit; ++i) {
        if (buffer[i] != '\n') continue;
        if (i + 1 < limit && buffer[i + 1] == '\n') return {HeadScan::State::Complete, i + 2};
        if (i + 2 < limit && buffer[i + 1] == '\r' && buffer[i + 2] == '\n')
            return {HeadScan::State::Complete, i + 3};
    }
    if (buffer.size() >= maxHeadBytes) return {HeadScan::State::TooLarge, 0};
    return {};
}

namespace {

// RFC 9110's tchar: what methods and field names are made of.
bool isTokenChar(char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool isToken(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), isTokenChar);
}

bool isVisible(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u > 0x20 && u < 0x7F;
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// The next line of `rest` without its LF and one CR before it; `rest` moves on.
std::string_view nextLine(std::string_view& rest)
{
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// The target's path and query; for the absolute form also its authority.
// False when it is neither form.
bool splitTarget(std::string_view target, std::string& path, std::string& query,
                 std::optional<std::string>& authority)
{
    if (target.empty() || !std::all_of(target.begin(), target.end(), isVisible)) return false;
    constexpr std::string_view scheme = "http://";
    if (target.size() > scheme.size() && equalsIgnoringCase(target.substr(0, scheme.size()), scheme)) {
        target.remove_prefix(scheme.size());
        const std::size_t end = std::min(target.find_first_of("/?#"), target.size());
        const std::string_view host = target.substr(0, end);
        // No user name or password in a request's authority.
        if (host.empty() || host.find('@') != std::string_view::npos) return false;
        authority = std::string(host);
        target.remove_prefix(end);
        if (target.empty() || target.front() != '/') {
            path.assign(1, '/'); // not = "/": GCC 12 warns falsely (-Wrestrict)
            if (!target.empty() && target.front() == '?')
                query = std::string(target.substr(1, target.find('#') - 1));
            return true;
        }
    } else if (target.front() != '/') {
        return false;
    }
    const std::size_t end = std::min(target.find_first_of("?#"), target.size());
    path = std::string(target.substr(0, end));
    if (end < target.size() && target[end] == '?')
        query = std::string(target.substr(end + 1, target.find('#') - end - 1));
    return true;
}

// 1*DIGIT, no sign, no list, no overflow.
std::optional<std::uint64_t> parseLength(std::string_view text)
{
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || text.front() == '+' || text.front() == '-' || ec != std::errc() ||
        end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

std::optional<Request> parseRequestHead(std::string_view head)
{
    std::string_view rest = head;
    const std::string_view line = nextLine(rest);

    const std::size_t firstSpace = line.find(' ');
    if (firstSpace == std::string_view::npos) return std::nullopt;
    const std::size_t secondSpace = line.find(' ', firstSpace + 1);
    if (secondSpace == std::string_view::npos) return std::nullopt;
    const std::string_view method = line.substr(0, firstSpace);
    const std::string_view target = line.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    const std::string_view version = line.substr(secondSpace + 1);
    if (!isToken(method)) return std::nullopt;
    if (version != "HTTP/1.1" && version != "HTTP/1.0") return std::nullopt;

    Request request;
    request.method = std::string(method);
    std::optional<std::string> targetAuthority;
    if (!splitTarget(target, request.path, request.query, targetAuthority)) return std::nullopt;

    std::optional<std::string_view> host;
    std::optional<std::uint64_t> length;
    for (;;) {
        const std::string_view field = nextLine(rest);
        if (field.empty()) break;
        // "Name: value"; no space before the colon, no folded lines.
        const std::size_t colon = field.find(':');
        if (colon == std::string_view::npos || !isToken(field.substr(0, colon))) return std::nullopt;
        const std::string_view name = field.substr(0, colon);
        const std::string_view value = trimmed(field.substr(colon + 1));
        for (const char c : value)
            if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) return std::nullopt;
        if (equalsIgnoringCase(name, "Host")) {
            if (host) return std::nullopt; // which one would count?
            host = value;
        } else if (equalsIgnoringCase(name, "Content-Length")) {
            const auto parsed = parseLength(value);
            if (!parsed || (length && *length != *parsed)) return std::nullopt;
            length = parsed;
        } else if (equalsIgnoringCase(name, "Transfer-Encoding")) {
            request.lengthUnknown = true;
        } else if (auto* kept = equalsIgnoringCase(name, "Origin")           ? &request.origin
                                : equalsIgnoringCase(name, "Sec-Fetch-Site") ? &request.secFetchSite
                                : equalsIgnoringCase(name, "Authorization")  ? &request.authorization
                                                                             : nullptr) {
            // Two of them would let a proxy and the server judge different ones.
            if (*kept) return std::nullopt;
            *kept = std::string(value);
        }
    }
    // An absolute target names the host itself; otherwise the Host field must.
    if (targetAuthority)
        request.authority = std::move(*targetAuthority);
    else if (host)
        request.authority = std::string(*host);
    else
        return std::nullopt;
    request.contentLength = length.value_or(0);
    return request;
}

std::optional<std::string> queryParameter(std::string_view query, std::string_view name)
{
    while (!query.empty()) {
        const std::size_t end = std::min(query.find('&'), query.size());
        const std::string_view pair = query.substr(0, end);
        const std::size_t equals = pair.find('=');
        if (pair.substr(0, equals) == name)
            return equals == std::string_view::npos ? std::string() : std::string(pair.substr(equals + 1));
        query.remove_prefix(std::min(end + 1, query.size()));
    }
    return std::nullopt;
}

} // namespace tarvo::http
