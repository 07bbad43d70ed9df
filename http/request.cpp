/*
 * Finds where a request head ends and reads its request line into a method and a path. The server
 * calls headLength on its read buffer after every read, and once it returns a length it passes
 * that prefix to parseRequestHead. Header fields after the first line are never examined.
 */
#include "http/request.h"

namespace tarvo::http {

std::optional<std::size_t> headLength(std::string_view buffer)
{
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        if (buffer[i] != '\n') continue;
        // Example "GET / HTTP/1.1\r\n\r\n": at the LF at index 15, CR and LF follow at 16 and 17,
        // so the result is 18, the whole buffer. A buffer that so far ends in "\n\r" gives nullopt
        // until the next byte arrives.
        if (i + 1 < buffer.size() && buffer[i + 1] == '\n') return i + 2;
        if (i + 2 < buffer.size() && buffer[i + 1] == '\r' && buffer[i + 2] == '\n') return i + 3;
    }
    return std::nullopt;
}

namespace {

bool isTokenChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

} // namespace

std::optional<Request> parseRequestHead(std::string_view head)
{
    // Without any LF, npos makes the line the whole head.
    const std::size_t lineEnd = head.find('\n');
    std::string_view line = head.substr(0, lineEnd);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    const std::size_t firstSpace = line.find(' ');
    // A space at index 0 would leave an empty method.
    if (firstSpace == std::string_view::npos || firstSpace == 0) return std::nullopt;
    const std::size_t secondSpace = line.find(' ', firstSpace + 1);
    if (secondSpace == std::string_view::npos) return std::nullopt;
    const std::string_view method = line.substr(0, firstSpace);
    // Two spaces in a row give an empty target, which the origin-form check below rejects.
    const std::string_view target = line.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    const std::string_view version = line.substr(secondSpace + 1);

    for (const char c : method)
        if (!isTokenChar(c)) return std::nullopt;
    if (version != "HTTP/1.1" && version != "HTTP/1.0") return std::nullopt;
    // Origin form only: the server serves nothing else.
    if (target.empty() || target.front() != '/') return std::nullopt;
    // Rejects spaces, control bytes, DEL and every byte with the high bit set, so the path is
    // printable ASCII.
    for (const char c : target)
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F)
            return std::nullopt;

    Request request;
    request.method = std::string(method);
    // Query and fragment are cut: "/api/snapshot?x=1#y" gives "/api/snapshot", and "/?a" gives
    // "/".
    request.path = std::string(target.substr(0, target.find_first_of("?#")));
    return request;
}

} // namespace tarvo::http
