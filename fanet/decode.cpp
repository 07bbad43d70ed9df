// One receiver line: "#" + three-letter code + (" " + comma-separated fields).
//
//   #FNF manufacturer,device,broadcast,signature,type,length,payload
//        1-2 hex     1-4    0|1       1-8       1-2  1-2    2 hex digits per byte
//
// Hex of either case, no leading zeros needed; anything else is a malformed
// line. The payload is handed to its type's decoder (payload_decoders.h).
#include <array>

#include "fanet/hex.h"
#include "fanet/payload_decoders.h"
#include "fanet/record.h"

namespace tarvo::fanet {

namespace {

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

// The text after "#FNF ".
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

    const auto manufacturer = hex::number(field[0], 2);
    const auto device = hex::number(field[1], 4);
    const auto broadcast = hex::number(field[2], 1);
    const auto signature = hex::number(field[3], 8);
    const auto type = hex::number(field[4], 2);
    const auto length = hex::number(field[5], 2);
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
    const std::string_view digits = field[6];
    if (digits.size() % 2 != 0) {
        partial.detail = "odd number of payload digits";
        return partial;
    }
    Payload payload;
    if (digits.size() / 2 > payload.bytes.size()) {
        partial.detail = "payload longer than 255 bytes";
        return partial;
    }
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        const int high = hex::digit(digits[i]);
        const int low = hex::digit(digits[i + 1]);
        if (high < 0 || low < 0) {
            partial.detail = "payload holds a non-hex digit";
            return partial;
        }
        payload.bytes[i / 2] = static_cast<std::uint8_t>(high << 4 | low);
    }
    payload.size = static_cast<std::uint8_t>(digits.size() / 2);
    partial.payload = payload;
    if (payload.size != *length) {
        partial.kind = ErrorKind::Length;
        partial.detail = "length field says " + std::to_string(*length) + " bytes, payload has " +
                         std::to_string(payload.size);
        return partial;
    }

    PayloadResult result = decodePayload(*partial.type, payload);
    if (const auto* need = std::get_if<NeedBytes>(&result)) {
        partial.kind = ErrorKind::Short;
        partial.detail = "type " + std::to_string(*partial.type) + " (" +
                         std::string(typeName(*partial.type)) + ") needs " + std::to_string(need->bytes) +
                         " payload bytes, got " + std::to_string(payload.size);
        return partial;
    }
    Frame frame;
    frame.src = *partial.src;
    frame.broadcast = *broadcast == 1;
    frame.signature = *signature;
    frame.type = *partial.type;
    frame.payload = payload;
    frame.body = std::move(std::get<Body>(result));
    return frame;
}

} // namespace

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
