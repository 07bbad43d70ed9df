#include "net/host_port.h"

#include <charconv>

namespace tarvo::net {

namespace {

// Built by appending: GCC 12 warns falsely on "'" + string.
std::string refusal(std::string_view text, const HostPortForm& form, std::string_view why)
{
    std::string out(1, '\'');
    out.append(text).append("' is not ").append(form.name);
    if (!why.empty()) out.append(" (").append(why).append(")");
    return out;
}

} // namespace

std::optional<HostPort> parseHostPort(std::string_view text, const HostPortForm& form, std::string& error)
{
    HostPort result;
    std::string_view host;
    std::string_view port = text;
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') {
            error = refusal(text, form, "an address in brackets is followed by :PORT");
            return std::nullopt;
        }
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else if (const std::size_t colon = text.rfind(':'); colon != std::string_view::npos) {
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
        if (host.find(':') != std::string_view::npos) {
            error = refusal(text, form, "an IPv6 address goes in brackets: [ADDRESS]:PORT");
            return std::nullopt;
        }
    } else if (!form.defaultHost.empty()) {
        host = form.defaultHost;
    } else {
        error = refusal(text, form, "no port");
        return std::nullopt;
    }
    if (host.empty()) {
        error = refusal(text, form, "empty address");
        return std::nullopt;
    }
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (port.empty() || ec != std::errc() || end != port.data() + port.size() || value < form.lowestPort ||
        value > 65535) {
        error =
            refusal(text, form, "the port is a number from " + std::to_string(form.lowestPort) + " to 65535");
        return std::nullopt;
    }
    result.host = std::string(host);
    result.port = static_cast<std::uint16_t>(value);
    return result;
}

} // namespace tarvo::net
