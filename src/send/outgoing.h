#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "fanet/encode.h"
#include "fanet/protocol.h"

namespace tarvo::send {

// One frame for the module to send, with what the journal and the user are
// told about it.
struct Outgoing {
    std::string what;                 // "message", "name", "weather"
    std::string text;                 // the message or name as the user gave it (UTF-8); empty for weather
    std::optional<fanet::Address> to; // none: broadcast
    bool ack = false;                 // the addressee is asked to acknowledge
    std::string command;              // "#FNT ...\n"
};

// The reason an outgoing frame cannot be built, for the user.
struct Refusal {
    std::string text;
};

// A message to everyone or, with `to`, to one station, from UTF-8 text
// that is written as Windows-1252. Refused when a character has no place in
// Windows-1252 or is a control character (CR, LF, ESC, NUL, ...; the
// message names it) or the payload would be 128 bytes or more (the message
// gives the limit). `to` 00:0000 is everyone, a broadcast; `ack` needs
// another `to`.
std::variant<Outgoing, Refusal> messageFrame(std::string_view utf8, std::optional<fanet::Address> to,
                                             bool ack);
// The station's name, broadcast; refused as a message's text is.
std::variant<Outgoing, Refusal> nameFrame(std::string_view utf8);
// The station's weather, broadcast as a service frame.
std::variant<Outgoing, Refusal> weatherFrame(const fanet::ServiceReport& report);

} // namespace tarvo::send
