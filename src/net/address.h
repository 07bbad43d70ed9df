#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Network addresses as users and peers write them, taken apart in one way
// and written back in one way: HOST:PORT, [IPV6]:PORT, a host or a port
// alone where the other has a default, and scheme://HOST[:PORT]. Callers add
// their own rules (which characters a host may hold, which ports) and word
// their own refusals; the shape is decided here only.
namespace tarvo::net {

// HOST[:PORT] taken apart, before any caller's rules.
struct AddressParts {
    std::string_view host;  // IPv6 without its brackets
    bool bracketed = false; // the host was in brackets
    bool hasPort = false;   // a ':' follows the host
    std::string_view port;  // what follows that ':', perhaps empty
};

enum class AddressFault {
    None,
    UnclosedBracket,   // "[::1"
    AfterBracket,      // "[::1]x": neither ":PORT" nor the end after ']'
    UnbracketedColons, // "fe80::1", "::1:80": more than one ':' outside brackets;
                       // host is what precedes the first, port what follows it
};

// Splits `text` as HOST, HOST:PORT or [HOST]:PORT. Never fails on its own;
// a fault says what is wrong with the shape.
AddressFault splitAddress(std::string_view text, AddressParts& parts);

// Decimal digits only, from `lowest` to 65535.
std::optional<std::uint16_t> parsePort(std::string_view text, std::uint16_t lowest = 1);

// scheme://AUTHORITY[PATH] taken apart.
struct UrlParts {
    std::string_view scheme;    // before "://"
    std::string_view authority; // up to the first '/', '?' or '#'
    std::string_view path;      // from that character on; empty when none
    // An '@' anywhere after the scheme: user information, perhaps a password
    // that holds a '/'. A caller refusing it should not repeat the text.
    bool userInfo = false;
};

// nullopt when `text` has no "scheme://" (a scheme of letters, digits, '+',
// '-', '.', starting with a letter).
std::optional<UrlParts> splitUrl(std::string_view text);

// A host as it goes before ":PORT" or into a URL: IPv6 in brackets.
std::string formatHost(std::string_view host);
// "host:port", "1.2.3.4:port", "[::1]:port".
std::string formatAddress(std::string_view host, std::uint16_t port);

struct HostPort {
    std::string host; // a name or an address, IPv6 without its brackets
    std::uint16_t port = 0;
};

// How one option reads its HOST:PORT.
struct HostPortForm {
    std::string_view name;        // as messages spell the form: "HOST:PORT"
    std::string_view defaultHost; // "PORT" alone means this host; empty: a host must be given
    std::uint16_t lowestPort = 1; // 0 where it asks for any free port (a listening socket)
    // "HOST" alone means this port (a form without a default host only);
    // 0: a port must be given.
    std::uint16_t defaultPort = 0;
};

// An option's "HOST:PORT", "[IPV6]:PORT", "PORT" alone when the form has
// a default host, or "HOST" alone when it has a default port. An IPv6
// address needs its brackets: "::1:80" is ambiguous and refused. On failure
// `error` reads "'TEXT' is not NAME (why)".
std::optional<HostPort> parseHostPort(std::string_view text, const HostPortForm& form, std::string& error);

} // namespace tarvo::net
