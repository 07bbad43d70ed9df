#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::http {

// A request's host and port, as the Host field or an absolute target gives
// them: "name", "name:port", "1.2.3.4:port", "[::1]:port". The host is
// lower-cased, IPv6 keeps its brackets; no port means 80.
struct Authority {
    std::string host;
    std::uint16_t port = 80;
};

// nullopt when `text` is no host with an optional port.
std::optional<Authority> parseAuthority(std::string_view text);

// A host alone, as --http-host names one: lower-cased, IPv6 in brackets;
// nullopt when `text` is not one or carries a port.
std::optional<std::string> parseHostName(std::string_view text);

// The guard against DNS rebinding: a page from another site that gets its
// name resolved to this machine reaches the server with that name as its
// Host. So only names the station's own browsers use are answered:
// 127.0.0.1, localhost and [::1] always; the address listened on; the names
// given with --http-host; and, when listening on every address (0.0.0.0,
// ::), any IP address, which no rebinding can send. The port must be the
// one listened on.
class HostCheck {
  public:
    HostCheck() = default;
    HostCheck(std::string_view listenAddress, std::uint16_t port, const std::vector<std::string>& names);

    // True when a request naming `authority` is answered; false: 421.
    bool allows(const Authority& authority) const;

  private:
    std::vector<std::string> hosts_; // lower case, IPv6 in brackets
    std::uint16_t port_ = 0;
    bool anyAddress_ = false;
};

// True for a dotted IPv4 address or a bracketed IPv6 address.
bool isAddressLiteral(std::string_view host);

} // namespace tarvo::http
