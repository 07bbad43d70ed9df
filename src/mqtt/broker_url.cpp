#include "mqtt/broker_url.h"

#include "net/address.h"

namespace tarvo::mqtt {

std::optional<BrokerUrl> parseBrokerUrl(std::string_view text, std::string& error)
{
    BrokerUrl url;
    const auto parts = net::splitUrl(text);
    if (parts && parts->scheme == "mqtts") {
        url.tls = true;
        url.port = defaultTlsPort;
    } else if (!parts || parts->scheme != "mqtt") {
        error.assign(1, '\'').append(text).append("' is not mqtt://HOST[:PORT] or mqtts://HOST[:PORT]");
        return std::nullopt;
    }
    // Not repeated: it may hold a password.
    if (parts->userInfo) {
        error = "the broker URL holds a user name; give it with --mqtt-credentials or TARVO_MQTT_USER";
        return std::nullopt;
    }
    if (!parts->path.empty() && parts->path != "/") {
        error = "the broker URL '" + std::string(text) + "' has a path; only mqtt://HOST[:PORT] is meant";
        return std::nullopt;
    }
    net::AddressParts address;
    const net::AddressFault fault = net::splitAddress(parts->authority, address);
    if (fault == net::AddressFault::UnclosedBracket) {
        error =
            "the broker URL '" + std::string(text) + "' opens an IPv6 address with '[' and never closes it";
        return std::nullopt;
    }
    if (fault == net::AddressFault::AfterBracket) {
        error = "the broker URL '" + std::string(text) + "' has something after its IPv6 address";
        return std::nullopt;
    }
    if (address.host.empty()) {
        error = "the broker URL '" + std::string(text) + "' has no host";
        return std::nullopt;
    }
    for (const char c : address.host) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b >= 0x7F) {
            error = "the broker's host name holds a space or a character that is not ASCII";
            return std::nullopt;
        }
    }
    if (address.hasPort) {
        const auto port = fault == net::AddressFault::None ? net::parsePort(address.port) : std::nullopt;
        if (!port) {
            error = "the broker URL '" + std::string(text) + "' has no port from 1 to 65535 after ':'";
            return std::nullopt;
        }
        url.port = *port;
    }
    url.host = std::string(address.host);
    return url;
}

std::string formatBrokerUrl(const BrokerUrl& url)
{
    return std::string(url.tls ? "mqtts://" : "mqtt://") + net::formatAddress(url.host, url.port);
}

} // namespace tarvo::mqtt
