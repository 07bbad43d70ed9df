// Receiver lines and module commands around a payload, and the payloads
// of types 1, 2, 3 and 7; the layouts are drawn in the decoders' files.
#include <algorithm>

#include "fanet/encode.h"
#include "fanet/encode_fields.h"

namespace tarvo::fanet {
namespace {

// Indexed by a nibble, 0..15, for both numbers and payload bytes.
constexpr char hexDigits[] = "0123456789ABCDEF";

// Upper-case hex without leading zeros, "0" for zero: how the module writes
// and reads its numbers.
void appendHexNumber(std::string& out, std::uint32_t value)
{
    char digits[8];
    int n = 0;
    // A do-while, so that zero still writes one digit. Digits are collected lowest first, at most
    // eight for 32 bits, and written out reversed: 0x1A3 gives "1A3".
    do {
        digits[n++] = hexDigits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    while (n > 0)
        out.push_back(digits[--n]);
}

void appendHexBytes(std::string& out, std::span<const std::uint8_t> bytes)
{
    for (std::uint8_t b : bytes) {
        // High nibble first: 0x0A gives "0A", which keeps every byte at two digits.
        out.push_back(hexDigits[b >> 4]);
        out.push_back(hexDigits[b & 0xF]);
    }
}

} // namespace

std::string hexBytes(std::span<const std::uint8_t> bytes)
{
    std::string out;
    out.reserve(bytes.size() * 2);
    appendHexBytes(out, bytes);
    return out;
}

std::string encodeFrameLine(const FrameFields& fields, std::span<const std::uint8_t> payload)
{
    // Cutting the payload to 255 bytes lets its length fit the uint8_t declared length that the
    // other overload writes.
    payload = payload.first(std::min<std::size_t>(payload.size(), 255));
    return encodeFrameLine(fields, static_cast<std::uint8_t>(payload.size()), payload);
}

std::string encodeFrameLine(const FrameFields& fields, std::uint8_t declaredLength,
                            std::span<const std::uint8_t> payload)
{
    // Cut again because a caller of this overload may pass any span; declaredLength is written as
    // given, even when it differs from the bytes that follow.
    payload = payload.first(std::min<std::size_t>(payload.size(), 255));
    std::string line = "#FNF ";
    line.reserve(48 + payload.size() * 2);
    appendHexNumber(line, fields.src.manufacturer);
    line.push_back(',');
    appendHexNumber(line, fields.src.device);
    line.push_back(',');
    line.push_back(fields.broadcast ? '1' : '0');
    line.push_back(',');
    appendHexNumber(line, fields.signature);
    line.push_back(',');
    appendHexNumber(line, fields.type);
    line.push_back(',');
    appendHexNumber(line, declaredLength);
    line.push_back(',');
    appendHexBytes(line, payload);
    // The destination fields follow the payload as three trailing fields, and only when
    // fields.dest is set.
    if (fields.dest) {
        line.push_back(',');
        appendHexNumber(line, fields.dest->manufacturer);
        line.push_back(',');
        appendHexNumber(line, fields.dest->device);
        line.push_back(',');
        line.push_back(fields.ackRequested ? '1' : '0');
    }
    line.push_back('\n');
    return line;
}

std::optional<std::string> transmitCommand(const Transmission& transmission,
                                           std::span<const std::uint8_t> payload)
{
    // A payload of 128 bytes or more returns nothing rather than a command the module would
    // refuse.
    if (payload.size() > kMaxTransmitPayload) return std::nullopt;
    // A broadcast takes a default Address, which is written as the "0,0" destination.
    const Address dest = transmission.dest.value_or(Address{});
    std::string line = "#FNT ";
    line.reserve(40 + payload.size() * 2);
    appendHexNumber(line, transmission.type);
    line.push_back(',');
    appendHexNumber(line, dest.manufacturer);
    line.push_back(',');
    appendHexNumber(line, dest.device);
    line.push_back(',');
    line.push_back(transmission.forward ? '1' : '0');
    line.push_back(',');
    line.push_back(transmission.ackRequired ? '1' : '0');
    line.push_back(',');
    appendHexNumber(line, static_cast<std::uint32_t>(payload.size()));
    line.push_back(',');
    appendHexBytes(line, payload);
    // LF alone ends the command; a CR here would reach the module as part of its next command.
    line.push_back('\n');
    return line;
}

std::vector<std::uint8_t> encodeTracking(const TrackingFix& fix)
{
    std::vector<std::uint8_t> payload;
    payload.reserve(13);
    field::appendPosition(payload, fix.latitude, fix.longitude);
    // The word holds the altitude in bits 0..11, the aircraft type masked to three bits at 12..14,
    // and online tracking at bit 15.
    field::appendUint16(payload, field::altitudeBits(fix.altitudeMetres) |
                                     (static_cast<long long>(fix.aircraftType) & 7) << 12 |
                                     (fix.onlineTracking ? 0x8000 : 0));
    payload.push_back(field::scaledByte(fix.speedKmh, kSpeedKmh));
    payload.push_back(field::scaledByte(fix.climbMetresPerSecond, kClimbMs));
    payload.push_back(field::headingByte(fix.headingDegrees));
    // The QNE offset sits in byte 12, so byte 11 is needed whenever either value is set. A fix
    // with only a QNE offset gives 13 bytes with a turn rate of 0.
    if (fix.turnRateDegreesPerSecond || fix.qneOffsetMetres)
        payload.push_back(field::scaledByte(fix.turnRateDegreesPerSecond.value_or(0), kTurnRateDps));
    if (fix.qneOffsetMetres) payload.push_back(field::scaledByte(*fix.qneOffsetMetres, kQneOffsetM));
    return payload;
}

std::vector<std::uint8_t> encodeName(std::string_view name)
{
    // The bytes are copied as they stand, with no NUL added; an empty name gives an empty payload.
    return {name.begin(), name.end()};
}

std::vector<std::uint8_t> encodeMessage(std::string_view text, std::uint8_t subtype)
{
    std::vector<std::uint8_t> payload;
    payload.reserve(1 + text.size());
    // Subtype first, then the text without a NUL: subtype 0 and "hi" give 00 68 69.
    payload.push_back(subtype);
    payload.insert(payload.end(), text.begin(), text.end());
    return payload;
}

std::vector<std::uint8_t> encodeGroundTracking(double latitude, double longitude, GroundState state,
                                               bool onlineTracking)
{
    std::vector<std::uint8_t> payload;
    payload.reserve(7);
    field::appendPosition(payload, latitude, longitude);
    // The state goes in the upper nibble, masked to four bits, with bits 3..1 left zero and online
    // tracking in bit 0: state 12 online gives 0xC1.
    payload.push_back(
        static_cast<std::uint8_t>((static_cast<unsigned>(state) & 0xF) << 4 | (onlineTracking ? 1u : 0u)));
    return payload;
}

} // namespace tarvo::fanet
