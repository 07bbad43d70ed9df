#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo::http {

struct ListenAddress {
    std::string address = "127.0.0.1";
    std::uint16_t port = 0;
};

// "PORT", "ADDRESS:PORT" or "[IPV6]:PORT"; the address is 127.0.0.1 when not
// given. Port 0 asks for any free port. On failure `error` says what is wrong.
std::optional<ListenAddress> parseListenAddress(std::string_view text, std::string& error);

// True for 127.0.0.0/8 and ::1: only this machine can connect.
bool isLoopback(std::string_view address);

} // namespace tarvo::http
