#include <gtest/gtest.h>

#include <string>

#include "net/address.h"

namespace tarvo::net {
namespace {

// The forms options use: a server to connect to, and an address to
// listen on (the port alone is enough; 0 picks a free port).
constexpr HostPortForm server{"HOST:PORT", {}, 1};
constexpr HostPortForm listen{"[ADDRESS:]PORT", "127.0.0.1", 0};
// ... and one to send to, its port known unless given.
constexpr HostPortForm udp{"HOST[:PORT]", {}, 1, 4000};

TEST(HostPort, FormsAndRefusals)
{
    struct Case {
        const HostPortForm& form;
        const char* text;
        const char* host; // nullptr: refused
        unsigned port;
        const char* error; // part of the message
    };
    const Case cases[] = {
        {server, "aprs.example.org:14580", "aprs.example.org", 14580, ""},
        {server, "127.0.0.1:1", "127.0.0.1", 1, ""},
        {server, "[::1]:65535", "::1", 65535, ""},
        {server, "[fe80::1%eth0]:80", "fe80::1%eth0", 80, ""},
        {server, "host", nullptr, 0, "'host' is not HOST:PORT (no port)"},
        {server, "host:65536", nullptr, 0,
         "'host:65536' is not HOST:PORT (the port is a number from 1 to 65535)"},
        {server, "host:0", nullptr, 0, "from 1 to 65535"},
        {server, "host:", nullptr, 0, "from 1 to 65535"},
        {server, "host:+80", nullptr, 0, "from 1 to 65535"},
        {server, "host:80x", nullptr, 0, "from 1 to 65535"},
        {server, ":80", nullptr, 0, "(empty address)"},
        {server, "[]:80", nullptr, 0, "(empty address)"},
        {server, "::1:80", nullptr, 0, "an IPv6 address goes in brackets"},
        {server, "[::1]80", nullptr, 0, "an address in brackets is followed by :PORT"},
        {server, "[::1", nullptr, 0, "in brackets"},
        {server, "", nullptr, 0, "'' is not HOST:PORT"},
        {listen, "8080", "127.0.0.1", 8080, ""},
        {listen, "0", "127.0.0.1", 0, ""},
        {listen, "0.0.0.0:80", "0.0.0.0", 80, ""},
        {listen, "localhost:8080", "localhost", 8080, ""},
        {listen, "[::]:9000", "::", 9000, ""},
        {listen, "65536", nullptr, 0, "'65536' is not [ADDRESS:]PORT (the port is a number from 0 to 65535)"},
        {listen, "-1", nullptr, 0, "from 0 to 65535"},
        {listen, "", nullptr, 0, "from 0 to 65535"},
        {listen, "::1", nullptr, 0, "brackets"},
        {udp, "192.168.1.255", "192.168.1.255", 4000, ""},
        {udp, "efb.local:4001", "efb.local", 4001, ""},
        {udp, "[::1]", "::1", 4000, ""},
        {udp, "[::1]:5000", "::1", 5000, ""},
        {udp, "", nullptr, 0, "(empty address)"},
        {udp, "host:0", nullptr, 0, "from 1 to 65535"},
        {udp, "::1", nullptr, 0, "brackets"},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto parsed = parseHostPort(c.text, c.form, error);
        if (c.host == nullptr) {
            EXPECT_FALSE(parsed) << c.text;
            EXPECT_NE(error.find(c.error), std::string::npos) << c.text << ": " << error;
            continue;
        }
        ASSERT_TRUE(parsed) << c.text << ": " << error;
        EXPECT_EQ(parsed->host, c.host) << c.text;
        EXPECT_EQ(parsed->port, c.port) << c.text;
    }
}

// The shape alone, which every caller shares: the HOST[:PORT] pieces, or
// what is wrong with them.
TEST(Address, Split)
{
    struct Case {
        const char* text;
        AddressFault fault;
        const char* host;
        bool bracketed;
        bool hasPort;
        const char* port;
    };
    using enum AddressFault;
    const Case cases[] = {
        {"host", None, "host", false, false, ""},
        {"host:80", None, "host", false, true, "80"},
        {"host:", None, "host", false, true, ""},
        {":80", None, "", false, true, "80"},
        {"", None, "", false, false, ""},
        {"[::1]", None, "::1", true, false, ""},
        {"[::1]:8080", None, "::1", true, true, "8080"},
        {"[]:1", None, "", true, true, "1"},
        {"[::1]:", None, "::1", true, true, ""},
        {"[::1", UnclosedBracket, "", false, false, ""},
        {"[::1]x", AfterBracket, "::1", true, false, ""},
        {"[::1]]:80", AfterBracket, "::1", true, false, ""},
        {"fe80::1", UnbracketedColons, "fe80", false, true, ":1"},
        {"::1:80", UnbracketedColons, "", false, true, ":1:80"},
    };
    for (const Case& c : cases) {
        AddressParts parts;
        EXPECT_EQ(splitAddress(c.text, parts), c.fault) << c.text;
        EXPECT_EQ(parts.host, c.host) << c.text;
        EXPECT_EQ(parts.bracketed, c.bracketed) << c.text;
        EXPECT_EQ(parts.hasPort, c.hasPort) << c.text;
        EXPECT_EQ(parts.port, c.port) << c.text;
    }
}

TEST(Address, PortsAndUrls)
{
    EXPECT_EQ(parsePort("1"), 1);
    EXPECT_EQ(parsePort("65535"), 65535);
    EXPECT_EQ(parsePort("0080"), 80);
    EXPECT_EQ(parsePort("0", 0), 0);
    for (const char* bad : {"0", "65536", "", "+1", "-1", " 1", "1 ", "0x10", "99999999999"})
        EXPECT_FALSE(parsePort(bad)) << bad;

    struct Url {
        const char* text;
        const char* scheme; // nullptr: not a URL
        const char* authority;
        const char* path;
        bool userInfo;
    };
    const Url urls[] = {
        {"mqtt://127.0.0.1", "mqtt", "127.0.0.1", "", false},
        {"mqtts://[::1]:8883/", "mqtts", "[::1]:8883", "/", false},
        {"svc+tls://h:1/p?q#f", "svc+tls", "h:1", "/p?q#f", false},
        {"mqtt://u:p@127.0.0.1", "mqtt", "u:p@127.0.0.1", "", true},
        {"mqtt://u:pa/ss@127.0.0.1", "mqtt", "u:pa", "/ss@127.0.0.1", true}, // a password with '/'
        {"mqtt://", "mqtt", "", "", false},
        {"host:80", nullptr, "", "", false},
        {"://host", nullptr, "", "", false},
        {"1mqtt://127.0.0.1", nullptr, "", "", false},
        {"mq tt://host", nullptr, "", "", false},
    };
    for (const Url& u : urls) {
        const auto parts = splitUrl(u.text);
        if (u.scheme == nullptr) {
            EXPECT_FALSE(parts) << u.text;
            continue;
        }
        ASSERT_TRUE(parts) << u.text;
        EXPECT_EQ(parts->scheme, u.scheme) << u.text;
        EXPECT_EQ(parts->authority, u.authority) << u.text;
        EXPECT_EQ(parts->path, u.path) << u.text;
        EXPECT_EQ(parts->userInfo, u.userInfo) << u.text;
    }
}

// Written back, an address reads again as itself.
TEST(Address, FormatRoundTrips)
{
    EXPECT_EQ(formatAddress("aprs.example.org", 14580), "aprs.example.org:14580");
    EXPECT_EQ(formatAddress("127.0.0.1", 0), "127.0.0.1:0");
    EXPECT_EQ(formatAddress("::1", 8080), "[::1]:8080");
    EXPECT_EQ(formatHost("fe80::1%eth0"), "[fe80::1%eth0]");
    EXPECT_EQ(formatHost("localhost"), "localhost");
    constexpr HostPortForm any{"HOST:PORT", {}, 0};
    for (const char* host : {"example.org", "10.0.0.1", "::", "2001:db8::1"}) {
        std::string error;
        const auto again = parseHostPort(formatAddress(host, 4242), any, error);
        ASSERT_TRUE(again) << host << ": " << error;
        EXPECT_EQ(again->host, host);
        EXPECT_EQ(again->port, 4242);
    }
}

} // namespace
} // namespace tarvo::net
