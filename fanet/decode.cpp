#include "fanet/record.h"

#include <array>

namespace tarvo::fanet {

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// 1 to maxDigits hex digits, nothing else.
std::optional<std::uint32_t> hexField(std::string_view field, std::size_t maxDigits)
{
    if (field.empty() || field.size() > maxDigits) return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : field) {
        const int digit = hexDigit(c);
        if (digit < 0) return std::nullopt;
        value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    return value;
}

Error malformed(std::string detail)
{
    Error error;
    error.kind = ErrorKind::Malformed;
    error.detail = std::move(detail);
    return error;
}

bool isCodeChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// "#FNF m,d,b,s,t,l,payload": the text after "#FNF ".
Decoded decodeFrame(std::string_view fields)
{
    std::array<std::string_view, 7> field{};
    std::size_t count = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = fields.find(',', start);
        if (count == field.size()) return malformed("more than 7 fields");
        field[count++] =
            fields.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    if (count != field.size()) return malformed("expected 7 fields, found " + std::to_string(count));

    const auto manufacturer = hexField(field[0], 2);
    const auto device = hexField(field[1], 4);
    const auto broadcast = hexField(field[2], 1);
    const auto signature = hexField(field[3], 8);
    const auto type = hexField(field[4], 2);
    const auto length = hexField(field[5], 2);
    if (!manufacturer) return malformed("manufacturer is not 1-2 hex digits");
    if (!device) return malformed("device id is not 1-4 hex digits");
    Error partial;
    partial.src = Address{static_cast<std::uint8_t>(*manufacturer), static_cast<std::uint16_t>(*device)};
    if (!broadcast || *broadcast > 1) {
        partial.detail = "broadcast flag is not 0 or 1";
        return partial;
    }
    if (!signature) {
        partial.detail = "signature is not 1-8 hex digits";
        return partial;
    }
    if (!type) {
        partial.detail = "type is not 1-2 hex digits";
        return partial;
    }
    partial.type = static_cast<std::uint8_t>(*type);
    if (!length) {
        partial.detail = "length is not 1-2 hex digits";
        return partial;
    }
    const std::string_view hex = field[6];
    if (hex.size() % 2 != 0) {
        partial.detail = "odd number of payload digits";
        return partial;
    }
    Payload payload;
    if (hex.size() / 2 > payload.bytes.size()) {
        partial.detail = "payload longer than 255 bytes";
        return partial;
    }
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = hexDigit(hex[i]);
        const int low = hexDigit(hex[i + 1]);
        if (high < 0 || low < 0) {
            partial.detail = "payload holds a non-hex digit";
            return partial;
        }
        payload.bytes[i / 2] = static_cast<std::uint8_t>(high << 4 | low);
    }
    payload.size = static_cast<std::uint8_t>(hex.size() / 2);
    if (payload.size != *length) {
        partial.kind = ErrorKind::Length;
        partial.detail = "length field says " + std::to_string(*length) + " bytes, payload has " +
                         std::to_string(payload.size);
        partial.payload = payload;
        return partial;
    }

    Frame frame;
    frame.src = *partial.src;
    frame.broadcast = *broadcast == 1;
    frame.signature = *signature;
    frame.type = *partial.type;
    frame.payload = payload;
    frame.body = Unknown{};
    return frame;
}

} // namespace

std::string formatAddress(Address address)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out(7, ':');
    out[0] = hex[address.manufacturer >> 4];
    out[1] = hex[address.manufacturer & 0xF];
    for (int i = 0; i < 4; ++i)
        out[static_cast<std::size_t>(3 + i)] = hex[(address.device >> (12 - 4 * i)) & 0xF];
    return out;
}

std::optional<Address> parseAddress(std::string_view text)
{
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto manufacturer = hexField(text.substr(0, colon), 2);
    const auto device = hexField(text.substr(colon + 1), 4);
    if (!manufacturer || !device) return std::nullopt;
    return Address{static_cast<std::uint8_t>(*manufacturer), static_cast<std::uint16_t>(*device)};
}

std::string_view errorKindName(ErrorKind kind)
{
    switch (kind) {
    case ErrorKind::Malformed:
        return "malformed";
    case ErrorKind::Length:
        return "length";
    case ErrorKind::Short:
        return "short";
    }
    return "malformed";
}

Decoded decodeLine(std::string_view line)
{
    if (line.size() < 4 || line[0] != '#' || !isCodeChar(line[1]) || !isCodeChar(line[2]) ||
        !isCodeChar(line[3]))
        return malformed("not '#' and a three-letter code");
    if (line.size() > 4 && line[4] != ' ') return malformed("no space after the three-letter code");
    const std::string_view code = line.substr(1, 3);
    const std::string_view rest = line.size() > 5 ? line.substr(5) : std::string_view{};
    if (code == "FNF") return decodeFrame(rest);

    ReceiverReply reply;
    reply.code = std::string(code);
    if (line.size() > 4) {
        std::size_t start = 0;
        while (true) {
            const std::size_t comma = rest.find(',', start);
            reply.fields.emplace_back(
                rest.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
            if (comma == std::string_view::npos) break;
            start = comma + 1;
        }
    }
    return reply;
}

} // namespace tarvo::fanet
