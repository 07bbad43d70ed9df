#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo::mqtt {

inline constexpr std::uint16_t defaultPort = 1883;
inline constexpr std::uint16_t defaultTlsPort = 8883;

// Where the broker is: mqtt://HOST[:PORT] or mqtts://HOST[:PORT] (TLS); an
// IPv6 address in brackets.
struct BrokerUrl {
    bool tls = false;
    std::string host;
    std::uint16_t port = defaultPort;
};

// nullopt with `error` saying what is wrong: another scheme, no host, a
// port that is not 1 to 65535, a path, or a user name in the URL (which
// would put a password on the command line).
std::optional<BrokerUrl> parseBrokerUrl(std::string_view text, std::string& error);

// "mqtt://host:port" again, for messages.
std::string formatBrokerUrl(const BrokerUrl& url);

} // namespace tarvo::mqtt
