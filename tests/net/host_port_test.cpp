#include <gtest/gtest.h>

#include <string>

#include "net/host_port.h"

namespace tarvo::net {
namespace {

// The two forms options use: a server to connect to, and an address to
// listen on (the port alone is enough; 0 picks a free port).
constexpr HostPortForm server{"HOST:PORT", {}, 1};
constexpr HostPortForm listen{"[ADDRESS:]PORT", "127.0.0.1", 0};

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

} // namespace
} // namespace tarvo::net
