#include "http/listen_address.h"

#include "net/address.h"

namespace tarvo::http {

std::optional<ListenAddress> parseListenAddress(std::string_view text, std::string& error)
{
    constexpr net::HostPortForm form{"[ADDRESS:]PORT", "127.0.0.1", 0};
    const auto parsed = net::parseHostPort(text, form, error);
    if (!parsed) return std::nullopt;
    return ListenAddress{parsed->host, parsed->port};
}

bool isLoopback(std::string_view address)
{
    return address == "::1" || address == "localhost" || address.starts_with("127.");
}

} // namespace tarvo::http
