/*
 * Splits a listen address of the form ADDRESS:PORT or [ADDRESS]:PORT into its parts, filling
 * `error` with a quoted reason on failure, and judges loopback by the address text alone.
 */
#include "http/listen_address.h"

#include <charconv>

namespace tarvo::http {

namespace {

// "'TEXT' WHAT", built by appending (GCC 12 warns falsely on "'" + string).
std::string quoted(std::string_view text, std::string_view what)
{
    std::string out(1, '\'');
    out.append(text);
    out += "' ";
    out.append(what);
    return out;
}

} // namespace

std::optional<ListenAddress> parseListenAddress(std::string_view text, std::string& error)
{
    ListenAddress result;
    std::string_view port = text;
    // Brackets let the address hold colons: "[::1]:8080" gives close 4, address "::1" and port
    // "8080".
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') {
            error = quoted(text, "is not [ADDRESS]:PORT");
            return std::nullopt;
        }
        result.address = std::string(text.substr(1, close - 1));
        port = text.substr(close + 2);
    } else if (const std::size_t colon = text.rfind(':'); colon != std::string_view::npos) {
        result.address = std::string(text.substr(0, colon));
        port = text.substr(colon + 1);
    }
    if (result.address.empty()) {
        error = quoted(text, "has an empty address");
        return std::nullopt;
    }
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    // The number must use every byte of the port, so "80x" and "+80" both fail.
    if (port.empty() || ec != std::errc() || end != port.data() + port.size() || value > 65535) {
        error = quoted(port, "is no port number (0-65535)");
        return std::nullopt;
    }
    result.port = static_cast<std::uint16_t>(value);
    return result;
}

bool isLoopback(std::string_view address)
{
    return address == "::1" || address == "localhost" || address.starts_with("127.");
}

} // namespace tarvo::http
