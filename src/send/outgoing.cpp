#include "send/outgoing.h"

#include <cstdio>

#include "fanet/text.h"

namespace tarvo::send {

namespace {

// The first character of `utf8` that Windows-1252 cannot hold, as "'✓'
// (U+2713)"; or that the text is not valid UTF-8.
std::string firstUnwritable(std::string_view utf8)
{
    std::size_t at = 0;
    while (at < utf8.size()) {
        const fanet::Utf8Char c = fanet::firstUtf8Char(utf8.substr(at));
        if (c.length == 0) break;
        const std::string_view character = utf8.substr(at, c.length);
        if (!fanet::utf8ToWindows1252(character)) {
            char name[32];
            std::snprintf(name, sizeof name, " (U+%04X)", static_cast<unsigned>(c.code));
            return std::string(1, '\'').append(character).append(1, '\'').append(name);
        }
        at += c.length;
    }
    return "text that is not valid UTF-8";
}

// The first control character of `utf8` (C0, DEL or C1), as "U+000D";
// empty when there is none. Other pilots' devices show the text: a CR, an
// ESC or a NUL there moves or cuts what they show.
std::string firstControl(std::string_view utf8)
{
    std::size_t at = 0;
    while (at < utf8.size()) {
        const fanet::Utf8Char c = fanet::firstUtf8Char(utf8.substr(at));
        if (c.length == 0) break;
        if (c.code < 0x20 || (c.code >= 0x7F && c.code <= 0x9F)) {
            char name[16];
            std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c.code));
            return name;
        }
        at += c.length;
    }
    return {};
}

std::variant<std::string, Refusal> windows1252(std::string_view utf8)
{
    if (const std::string control = firstControl(utf8); !control.empty())
        return Refusal{"the text holds a control character (" + control +
                       "); a message or name is one line of visible characters"};
    auto bytes = fanet::utf8ToWindows1252(utf8);
    if (!bytes)
        return Refusal{std::string("the text holds ")
                           .append(firstUnwritable(utf8))
                           .append(", which Windows-1252 has no character for; FANET text is Windows-1252")};
    return std::move(*bytes);
}

fanet::Transmission transmission(std::uint8_t type, std::optional<fanet::Address> dest = std::nullopt,
                                 bool ackRequired = false)
{
    fanet::Transmission out;
    out.type = type;
    out.dest = dest;
    out.ackRequired = ackRequired;
    return out;
}

std::variant<Outgoing, Refusal> frame(Outgoing outgoing, const fanet::Transmission& transmission,
                                      const std::vector<std::uint8_t>& payload)
{
    auto command = fanet::transmitCommand(transmission, payload);
    if (!command)
        return Refusal{"the frame's payload would be " + std::to_string(payload.size()) +
                       " bytes; the module sends at most " + std::to_string(fanet::kMaxTransmitPayload)};
    outgoing.command = std::move(*command);
    return outgoing;
}

} // namespace

std::variant<Outgoing, Refusal> messageFrame(std::string_view utf8, std::optional<fanet::Address> to,
                                             bool ack)
{
    // 00:0000 is everyone: a broadcast, which nobody acknowledges (asked
    // for, the module would wait for one that never comes).
    if (to && *to == fanet::Address{}) to.reset();
    if (ack && !to)
        return Refusal{"an acknowledgement needs an addressee (--to) other than 00:0000, everyone"};
    auto bytes = windows1252(utf8);
    if (auto* refusal = std::get_if<Refusal>(&bytes)) return *refusal;
    const std::string& text = std::get<std::string>(bytes);
    if (text.size() + 1 > fanet::kMaxTransmitPayload)
        return Refusal{"the message is " + std::to_string(text.size()) + " bytes in Windows-1252; at most " +
                       std::to_string(fanet::kMaxTransmitPayload - 1) + " fit in one frame"};
    return frame({"message", std::string(utf8), to, ack, {}}, transmission(3, to, ack),
                 fanet::encodeMessage(text));
}

std::variant<Outgoing, Refusal> nameFrame(std::string_view utf8)
{
    auto bytes = windows1252(utf8);
    if (auto* refusal = std::get_if<Refusal>(&bytes)) return *refusal;
    const std::string& text = std::get<std::string>(bytes);
    if (text.empty()) return Refusal{"the name is empty"};
    if (text.size() > fanet::kMaxTransmitPayload)
        return Refusal{"the name is " + std::to_string(text.size()) + " bytes in Windows-1252; at most " +
                       std::to_string(fanet::kMaxTransmitPayload) + " fit in one frame"};
    return frame({"name", std::string(utf8), std::nullopt, false, {}}, transmission(2),
                 fanet::encodeName(text));
}

std::variant<Outgoing, Refusal> weatherFrame(const fanet::ServiceReport& report)
{
    return frame({"weather", {}, std::nullopt, false, {}}, transmission(4), fanet::encodeService(report));
}

} // namespace tarvo::send
