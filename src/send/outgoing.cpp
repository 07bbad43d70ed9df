#include "send/outgoing.h"

#include <cstdio>

#include "fanet/text.h"

namespace tarvo::send {

namespace {

// The first character of `utf8` that Windows-1252 cannot hold, as "'✓'
// (U+2713)"; or that the text is not valid UTF-8.
std::string firstUnwritable(std::string_view utf8)
{
    const std::string invalid = "text that is not valid UTF-8";
    std::size_t at = 0;
    while (at < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[at]);
        const std::size_t size = lead < 0x80                    ? 1
                                 : lead >= 0xC2 && lead <= 0xDF ? 2
                                 : lead >= 0xE0 && lead <= 0xEF ? 3
                                 : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                                : 0;
        if (size == 0 || at + size > utf8.size()) return invalid;
        std::uint32_t code = size == 1 ? lead : lead & (0xFFu >> (size + 1));
        for (std::size_t i = 1; i < size; ++i) {
            const auto next = static_cast<unsigned char>(utf8[at + i]);
            if ((next & 0xC0) != 0x80) return invalid;
            code = (code << 6) | (next & 0x3Fu);
        }
        const std::string_view character = utf8.substr(at, size);
        if (!fanet::utf8ToWindows1252(character)) {
            char name[32];
            std::snprintf(name, sizeof name, " (U+%04X)", static_cast<unsigned>(code));
            return "'" + std::string(character) + "'" + name;
        }
        at += size;
    }
    return invalid;
}

std::variant<std::string, Refusal> windows1252(std::string_view utf8)
{
    auto bytes = fanet::utf8ToWindows1252(utf8);
    if (!bytes)
        return Refusal{"the text holds " + firstUnwritable(utf8) +
                       ", which Windows-1252 has no character for; FANET text is Windows-1252"};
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
    if (ack && !to) return Refusal{"an acknowledgement needs an addressee (--to)"};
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
