/*
 * Turns an address into "MM:DDDD" text, as uppercase hex with leading zeros, and parses such text
 * back, splitting at the first colon with digit limits of 2 and 4.
 */
#include "fanet/hex.h"
#include "fanet/record.h"

namespace tarvo::fanet {

std::string formatAddress(Address address)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    // Position 2 keeps the ':' fill.
    std::string out(7, ':');
    out[0] = digits[address.manufacturer >> 4];
    out[1] = digits[address.manufacturer & 0xF];
    for (std::size_t i = 0; i < 4; ++i)
        out[3 + i] = digits[(address.device >> (12 - 4 * i)) & 0xF];
    return out;
}

std::optional<Address> parseAddress(std::string_view text)
{
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto manufacturer = hex::number(text.substr(0, colon), 2);
    const auto device = hex::number(text.substr(colon + 1), 4);
    if (!manufacturer || !device) return std::nullopt;
    return Address{static_cast<std::uint8_t>(*manufacturer), static_cast<std::uint16_t>(*device)};
}

} // namespace tarvo::fanet
