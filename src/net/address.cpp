#include "net/address.h"

#include <charconv>

namespace tarvo::net {

namespace {

bool isSchemeChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '-' || c == '.';
}

// Built by appending: GCC 12 warns falsely on "'" + string.
std::string refusal(std::string_view text, const HostPortForm& form, std::string_view why)
{
    std::string out(1, '\'');
    out.append(text).append("' is not ").append(form.name);
    if (!why.empty()) out.append(" (").append(why).append(")");
    return out;
}

} // namespace

AddressFault splitAddress(std::string_view text, AddressParts& parts)
{
    parts = AddressParts{};
    if (text.starts_with('[')) {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos) return AddressFault::UnclosedBracket;
        parts.host = text.substr(1, close - 1);
        parts.bracketed = true;
        const std::string_view after = text.substr(close + 1);
        if (after.empty()) return AddressFault::None;
        if (after.front() != ':') return AddressFault::AfterBracket;
        parts.hasPort = true;
        parts.port = after.substr(1);
        return AddressFault::None;
    }
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        parts.host = text;
        return AddressFault::None;
    }
    parts.host = text.substr(0, colon);
    parts.hasPort = true;
    parts.port = text.substr(colon + 1);
    return parts.port.find(':') == std::string_view::npos ? AddressFault::None
                                                          : AddressFault::UnbracketedColons;
}

std::optional<std::uint16_t> parsePort(std::string_view text, std::uint16_t lowest)
{
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < lowest ||
        value > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

std::optional<UrlParts> splitUrl(std::string_view text)
{
    const std::size_t mark = text.find("://");
    if (mark == std::string_view::npos || mark == 0) return std::nullopt;
    const std::string_view scheme = text.substr(0, mark);
    const bool letterFirst =
        (scheme.front() >= 'a' && scheme.front() <= 'z') || (scheme.front() >= 'A' && scheme.front() <= 'Z');
    if (!letterFirst) return std::nullopt;
    for (const char c : scheme)
        if (!isSchemeChar(c)) return std::nullopt;
    UrlParts url;
    url.scheme = scheme;
    const std::string_view rest = text.substr(mark + 3);
    url.userInfo = rest.find('@') != std::string_view::npos;
    const std::size_t pathStart = rest.find_first_of("/?#");
    url.authority = rest.substr(0, pathStart);
    if (pathStart != std::string_view::npos) url.path = rest.substr(pathStart);
    return url;
}

std::string formatHost(std::string_view host)
{
    if (host.find(':') == std::string_view::npos) return std::string(host);
    // Appended, not concatenated: GCC 12 warns falsely (-Wrestrict) on the latter.
    std::string out(1, '[');
    out.append(host).append(1, ']');
    return out;
}

std::string formatAddress(std::string_view host, std::uint16_t port)
{
    return formatHost(host).append(1, ':').append(std::to_string(port));
}

std::optional<HostPort> parseHostPort(std::string_view text, const HostPortForm& form, std::string& error)
{
    AddressParts parts;
    const AddressFault fault = splitAddress(text, parts);
    if (fault == AddressFault::UnclosedBracket || fault == AddressFault::AfterBracket ||
        (parts.bracketed && !parts.hasPort && form.defaultPort == 0)) {
        error = refusal(text, form, "an address in brackets is followed by :PORT");
        return std::nullopt;
    }
    if (fault == AddressFault::UnbracketedColons) {
        error = refusal(text, form, "an IPv6 address goes in brackets: [ADDRESS]:PORT");
        return std::nullopt;
    }
    std::string_view host = parts.host;
    std::string_view port = parts.port;
    if (!parts.hasPort && form.defaultHost.empty() && form.defaultPort != 0) {
        if (host.empty()) {
            error = refusal(text, form, "empty address");
            return std::nullopt;
        }
        return HostPort{std::string(host), form.defaultPort};
    }
    if (!parts.hasPort) {
        if (form.defaultHost.empty()) {
            error = refusal(text, form, "no port");
            return std::nullopt;
        }
        host = form.defaultHost;
        port = text;
    }
    if (host.empty()) {
        error = refusal(text, form, "empty address");
        return std::nullopt;
    }
    const auto value = parsePort(port, form.lowestPort);
    if (!value) {
        error =
            refusal(text, form, "the port is a number from " + std::to_string(form.lowestPort) + " to 65535");
        return std::nullopt;
    }
    return HostPort{std::string(host), *value};
}

} // namespace tarvo::net
