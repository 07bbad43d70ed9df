#include "http/host_check.h"

#include <algorithm>

#include "net/address.h"

namespace tarvo::http {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isHex(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isNameChar(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '.' || c == '_';
}

std::string lowered(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool isIpv4(std::string_view host)
{
    int parts = 0;
    while (true) {
        std::size_t digits = 0;
        unsigned value = 0;
        while (digits < host.size() && isDigit(host[digits])) {
            value = value * 10 + static_cast<unsigned>(host[digits] - '0');
            if (++digits > 3) return false;
        }
        if (digits == 0 || value > 255) return false;
        ++parts;
        host.remove_prefix(digits);
        if (host.empty()) return parts == 4;
        if (host.front() != '.' || parts == 4) return false;
        host.remove_prefix(1);
    }
}

// "[" hex digits and colons (an IPv4 tail allowed) "]"; no zone.
bool isBracketedIpv6(std::string_view host)
{
    if (host.size() < 4 || host.front() != '[' || host.back() != ']') return false;
    const std::string_view inner = host.substr(1, host.size() - 2);
    if (inner.find(':') == std::string_view::npos) return false;
    return std::all_of(inner.begin(), inner.end(), [](char c) { return isHex(c) || c == ':' || c == '.'; });
}

// The listen address as a Host names it: IPv6 in brackets.
std::string asHost(std::string_view address)
{
    return net::formatHost(lowered(address));
}

} // namespace

bool isAddressLiteral(std::string_view host)
{
    return isIpv4(host) || isBracketedIpv6(host);
}

std::optional<Authority> parseAuthority(std::string_view text)
{
    net::AddressParts parts;
    if (net::splitAddress(text, parts) != net::AddressFault::None || parts.host.empty()) return std::nullopt;
    // The host as it was written: IPv6 keeps its brackets.
    const std::string_view host = parts.bracketed ? text.substr(0, parts.host.size() + 2) : parts.host;
    if (parts.bracketed) {
        if (!isBracketedIpv6(host)) return std::nullopt;
    } else if (!std::all_of(host.begin(), host.end(), isNameChar)) {
        return std::nullopt;
    }
    Authority result;
    if (!parts.port.empty()) {
        const auto port = net::parsePort(parts.port, 0);
        if (!port) return std::nullopt;
        result.port = *port;
    }
    result.host = lowered(host);
    return result;
}

std::optional<std::string> parseHostName(std::string_view text)
{
    net::AddressParts parts;
    if (net::splitAddress(text, parts) != net::AddressFault::None || parts.hasPort) return std::nullopt;
    const auto authority = parseAuthority(text);
    if (!authority) return std::nullopt;
    return authority->host;
}

HostCheck::HostCheck(std::string_view listenAddress, std::uint16_t port,
                     const std::vector<std::string>& names)
    : hosts_{"127.0.0.1", "localhost", "[::1]"}, port_(port)
{
    anyAddress_ = listenAddress == "0.0.0.0" || listenAddress == "::";
    if (!anyAddress_) hosts_.push_back(asHost(listenAddress));
    for (const std::string& name : names)
        hosts_.push_back(asHost(name));
}

bool HostCheck::allows(const Authority& authority) const
{
    if (authority.port != port_) return false;
    if (anyAddress_ && isAddressLiteral(authority.host)) return true;
    return std::find(hosts_.begin(), hosts_.end(), authority.host) != hosts_.end();
}

} // namespace tarvo::http
