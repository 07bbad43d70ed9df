#include "mqtt/broker_url.h"

#include <charconv>

namespace tarvo::mqtt {

std::optional<BrokerUrl> parseBrokerUrl(std::string_view text, std::string& error)
{
    BrokerUrl url;
    std::string_view rest;
    if (text.starts_with("mqtt://")) {
        rest = text.substr(7);
    } else if (text.starts_with("mqtts://")) {
        rest = text.substr(8);
        url.tls = true;
        url.port = defaultTlsPort;
    } else {
        error.assign(1, '\'').append(text).append("' is not mqtt://HOST[:PORT] or mqtts://HOST[:PORT]");
        return std::nullopt;
    }
    if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    if (rest.find('@') != std::string_view::npos) {
        error = "the broker URL holds a user name; give it with --mqtt-credentials or TARVO_MQTT_USER";
        return std::nullopt;
    }
    if (rest.find_first_of("/?#") != std::string_view::npos) {
        error = "the broker URL '" + std::string(text) + "' has a path; only mqtt://HOST[:PORT] is meant";
        return std::nullopt;
    }
    std::string_view host = rest;
    std::string_view port;
    if (rest.starts_with('[')) {
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos) {
            error = "the broker URL '" + std::string(text) +
                    "' opens an IPv6 address with '[' and never closes it";
            return std::nullopt;
        }
        host = rest.substr(1, close - 1);
        const std::string_view after = rest.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') {
                error = "the broker URL '" + std::string(text) + "' has something after its IPv6 address";
                return std::nullopt;
            }
            port = after.substr(1);
            if (port.empty()) port = "-"; // "[::1]:" has an empty port: refused below
        }
    } else if (const std::size_t colon = rest.find(':'); colon != std::string_view::npos) {
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
        if (port.empty() || port.find(':') != std::string_view::npos) port = "-";
    }
    if (host.empty()) {
        error = "the broker URL '" + std::string(text) + "' has no host";
        return std::nullopt;
    }
    for (const char c : host) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b >= 0x7F) {
            error = "the broker's host name holds a space or a character that is not ASCII";
            return std::nullopt;
        }
    }
    if (!port.empty()) {
        unsigned value = 0;
        const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (ec != std::errc{} || end != port.data() + port.size() || value == 0 || value > 65535) {
            error = "the broker URL '" + std::string(text) + "' has no port from 1 to 65535 after ':'";
            return std::nullopt;
        }
        url.port = static_cast<std::uint16_t>(value);
    }
    url.host = std::string(host);
    return url;
}

std::string formatBrokerUrl(const BrokerUrl& url)
{
    const bool v6 = url.host.find(':') != std::string::npos;
    return std::string(url.tls ? "mqtts://" : "mqtt://") + (v6 ? "[" : "") + url.host + (v6 ? "]" : "") +
           ":" + std::to_string(url.port);
}

} // namespace tarvo::mqtt
