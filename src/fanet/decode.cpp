// One receiver line: "#" + three-letter code + (" " + comma-separated fields).
//
//   #FNF
//   manufacturer,device,broadcast,signature,type,length,payload[,dest_manufacturer,dest_device,ack_requested]
//        1-2 hex     1-4    0|1       1-8       1-2  1-2    2 hex digits per byte
//                                                                    1-2               1-4         0|1
//
// The last three fields come from a module in promiscuous mode, on a frame
// addressed to another station.
// Hex of either case, no leading zeros needed; anything else is a malformed
// line. The payload is handed to its type's decoder (payload_decoders.h).
#include <array>
#include <optional>
#include <string>

#include "fanet/hex.h"
#include "fanet/payload_readers.h"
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

// One comma-separated hex field of the frame header, read as it is scanned.
struct HexField {
    std::uint32_t value = 0;
    std::size_t digits = 0;
    int bad = 0; // negative once a byte is not a hex digit

    void take(char c)
    {
        const int d = hex::digit(c);
        bad |= d;
        value = value << 4 | static_cast<std::uint32_t>(d & 0xF);
        ++digits;
    }
    // The value of 1 to maxDigits hex digits, nothing else.
    std::optional<std::uint32_t> number(std::size_t maxDigits) const
    {
        if (digits == 0 || digits > maxDigits || bad < 0) return std::nullopt;
        return value;
    }
};

// The text after "#FNF ", decoded into `decoded` (a default Frame on entry),
// which the caller returns: a frame is built where the caller receives it
// and its payload is never copied.
void decodeFrame(std::string_view fields, Decoded& decoded)
{
    // The six header fields, read in the one pass that finds their commas.
    std::array<HexField, 6> header{};
    std::size_t commas = 0;
    std::size_t at = 0;
    for (; at < fields.size(); ++at) {
        if (fields[at] == ',') {
            if (++commas == header.size()) break;
            continue;
        }
        header[commas].take(fields[at]);
    }
    if (commas < header.size()) {
        decoded = malformed("expected 7 or 10 fields, found " + std::to_string(commas + 1));
        return;
    }
    // The payload, then, from a module in promiscuous mode, three more
    // fields: the destination of a frame addressed to another station and
    // whether its sender asked for an acknowledgement.
    std::string_view digits = fields.substr(at + 1);
    std::array<HexField, 3> trailer{};
    const std::size_t payloadEnd = digits.find(',');
    if (payloadEnd != std::string_view::npos) {
        std::size_t more = 0;
        for (const char c : digits.substr(payloadEnd + 1)) {
            if (c == ',') {
                ++more;
            } else if (more < trailer.size()) {
                trailer[more].take(c);
            }
        }
        if (more != trailer.size() - 1) {
            decoded = malformed("expected 7 or 10 fields, found " + std::to_string(commas + 2 + more));
            return;
        }
        digits = digits.substr(0, payloadEnd);
    }

    const auto manufacturer = header[0].number(2);
    const auto device = header[1].number(4);
    const auto broadcast = header[2].number(1);
    const auto signature = header[3].number(8);
    const auto type = header[4].number(2);
    const auto length = header[5].number(2);
    if (!manufacturer) {
        decoded = malformed("manufacturer is not 1-2 hex digits");
        return;
    }
    if (!device) {
        decoded = malformed("device id is not 1-4 hex digits");
        return;
    }
    Error partial;
    partial.src = Address{static_cast<std::uint8_t>(*manufacturer), static_cast<std::uint16_t>(*device)};
    auto fail = [&](ErrorKind kind, std::string detail) {
        partial.kind = kind;
        partial.detail = std::move(detail);
        decoded = std::move(partial);
    };
    if (!broadcast || *broadcast > 1) return fail(ErrorKind::Malformed, "broadcast flag is not 0 or 1");
    if (!signature) return fail(ErrorKind::Malformed, "signature is not 1-8 hex digits");
    if (!type) return fail(ErrorKind::Malformed, "type is not 1-2 hex digits");
    partial.type = static_cast<std::uint8_t>(*type);
    if (!length) return fail(ErrorKind::Malformed, "length is not 1-2 hex digits");
    std::optional<Address> dest;
    bool ackRequested = false;
    if (payloadEnd != std::string_view::npos) {
        const auto destManufacturer = trailer[0].number(2);
        const auto destDevice = trailer[1].number(4);
        const auto ack = trailer[2].number(1);
        if (!destManufacturer)
            return fail(ErrorKind::Malformed, "destination manufacturer is not 1-2 hex digits");
        if (!destDevice) return fail(ErrorKind::Malformed, "destination device id is not 1-4 hex digits");
        if (!ack || *ack > 1) return fail(ErrorKind::Malformed, "acknowledgement flag is not 0 or 1");
        dest = Address{static_cast<std::uint8_t>(*destManufacturer), static_cast<std::uint16_t>(*destDevice)};
        ackRequested = *ack == 1;
    }
    if (digits.size() % 2 != 0) return fail(ErrorKind::Malformed, "odd number of payload digits");
    if (digits.size() / 2 > sizeof(Payload::bytes))
        return fail(ErrorKind::Malformed, "payload longer than 255 bytes");

    Frame& frame = *std::get_if<Frame>(&decoded);
    Payload& payload = frame.payload;
    if (!hex::bytes(digits, payload.bytes.data()))
        return fail(ErrorKind::Malformed, "payload holds a non-hex digit");
    payload.size = static_cast<std::uint8_t>(digits.size() / 2);
    if (payload.size != *length) {
        partial.payload = payload;
        return fail(ErrorKind::Length, "length field says " + std::to_string(*length) +
                                           " bytes, payload has " + std::to_string(payload.size));
    }

    PayloadResult result = readPayload(*partial.type, payload);
    if (const auto* need = std::get_if<NeedBytes>(&result)) {
        partial.payload = payload;
        return fail(ErrorKind::Short, "type " + std::to_string(*partial.type) + " (" +
                                          std::string(typeName(*partial.type)) + ") needs " +
                                          std::to_string(need->bytes) + " payload bytes, got " +
                                          std::to_string(payload.size));
    }
    frame.src = *partial.src;
    frame.broadcast = *broadcast == 1;
    frame.dest = dest;
    frame.ack_requested = ackRequested;
    frame.signature = *signature;
    frame.type = *partial.type;
    frame.body = std::move(*std::get_if<Body>(&result));
}

} // namespace

Decoded decodeLine(std::string_view line)
{
    // Every path returns this one object, so it is built in the caller's
    // place; a frame, the common case, is its default.
    Decoded decoded;
    if (line.size() < 4 || line[0] != '#' || !isCodeChar(line[1]) || !isCodeChar(line[2]) ||
        !isCodeChar(line[3])) {
        decoded = malformed("not '#' and a three-letter code");
        return decoded;
    }
    if (line.size() > 4 && line[4] != ' ') {
        decoded = malformed("no space after the three-letter code");
        return decoded;
    }
    const std::string_view code = line.substr(1, 3);
    const std::string_view rest = line.size() > 5 ? line.substr(5) : std::string_view{};
    if (code == "FNF") {
        decodeFrame(rest, decoded);
        return decoded;
    }

    ReceiverReply& reply = decoded.emplace<ReceiverReply>();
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
    return decoded;
}

} // namespace tarvo::fanet
