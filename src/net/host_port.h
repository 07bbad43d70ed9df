#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo::net {

struct HostPort {
    std::string host; // a name or an address, IPv6 without its brackets
    std::uint16_t port = 0;
};

// How one option reads its HOST:PORT.
struct HostPortForm {
    std::string_view name;        // as messages spell the form: "HOST:PORT"
    std::string_view defaultHost; // "PORT" alone means this host; empty: a host must be given
    std::uint16_t lowestPort = 1; // 0 where it asks for any free port (a listening socket)
};

// "HOST:PORT", "[IPV6]:PORT", or "PORT" alone when the form has a default
// host. An IPv6 address needs its brackets: "::1:80" is ambiguous and
// refused. On failure `error` reads "'TEXT' is not NAME (why)".
std::optional<HostPort> parseHostPort(std::string_view text, const HostPortForm& form, std::string& error);

} // namespace tarvo::net
