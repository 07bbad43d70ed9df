/*
 * Turns payloads and header fields into the "#FNF" lines a receiver prints, and builds tracking,
 * name, message and ground-tracking payloads from physical values. The payload builders rely on
 * the field helpers for clamping and byte layout. encodeFrameLine caps whatever payload it gets at
 * 255 bytes and writes the header numbers and the payload in upper-case hex.
 */
#include "sim/frame_encoder.h"

#include <algorithm>

namespace tarvo::sim {
namespace {

constexpr char hexDigits[] = "0123456789ABCDEF";

// Upper-case hex without leading zeros, "0" for zero: how the receiver writes
// its header numbers.
void appendHexNumber(std::string& out, std::uint32_t value)
{
    // Eight nibbles hold any 32-bit value. Digits are collected least significant first and pushed
    // back in reverse, and the do-while makes zero give "0". Example: 0x1A0 collects 0, A, 1 and
    // writes "1A0".
    char digits[8];
    int n = 0;
    do {
        digits[n++] = hexDigits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    while (n > 0)
        out.push_back(digits[--n]);
}

} // namespace

std::string hexBytes(std::span<const std::uint8_t> bytes)
{
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        out.push_back(hexDigits[b >> 4]);
        out.push_back(hexDigits[b & 0xF]);
    }
    return out;
}

std::string encodeFrameLine(const FrameFields& fields, std::span<const std::uint8_t> payload)
{
    // The length is taken from the capped payload, so the declared length always matches the bytes
    // written and fits the one-byte field.
    payload = payload.first(std::min<std::size_t>(payload.size(), 255));
    return encodeFrameLine(fields, static_cast<std::uint8_t>(payload.size()), payload);
}

std::string encodeFrameLine(const FrameFields& fields, std::uint8_t declaredLength,
                            std::span<const std::uint8_t> payload)
{
    // Capped again because this overload can be called directly with a longer span; the declared
    // length is written as given.
    payload = payload.first(std::min<std::size_t>(payload.size(), 255));
    std::string line = "#FNF ";
    line.reserve(32 + payload.size() * 2);
    appendHexNumber(line, fields.manufacturer);
    line.push_back(',');
    appendHexNumber(line, fields.deviceId);
    line.push_back(',');
    line.push_back(fields.broadcast ? '1' : '0');
    line.push_back(',');
    appendHexNumber(line, fields.signature);
    line.push_back(',');
    appendHexNumber(line, fields.frameType);
    line.push_back(',');
    appendHexNumber(line, declaredLength);
    line.push_back(',');
    line += hexBytes(payload);
    line.push_back('\n');
    return line;
}

std::vector<std::uint8_t> encodeTracking(const TrackingFix& fix)
{
    std::vector<std::uint8_t> payload;
    payload.reserve(13);
    appendPosition(payload, fix.latitude, fix.longitude);
    appendUint16(payload, altitudeBits(fix.altitudeMetres) |
                              (static_cast<long long>(fix.aircraftType) & 7) << 12 |
                              (fix.onlineTracking ? 0x8000 : 0));
    // Speed in 0.5 km/h units with a x5 scale: 100 km/h gives 200 units, too many for seven bits,
    // so 40 with bit 7 set.
    payload.push_back(scaledByte(fix.speedKmh * 2.0, false, 5));
    payload.push_back(scaledByte(fix.climbMetresPerSecond * 10.0, true, 5));
    payload.push_back(headingByte(fix.headingDegrees));
    if (fix.turnRateDegreesPerSecond || fix.qneOffsetMetres)
        payload.push_back(scaledByte(fix.turnRateDegreesPerSecond.value_or(0) * 4.0, true, 4));
    if (fix.qneOffsetMetres) payload.push_back(scaledByte(*fix.qneOffsetMetres, true, 4));
    return payload;
}

std::vector<std::uint8_t> encodeName(std::string_view name)
{
    return {name.begin(), name.end()};
}

std::vector<std::uint8_t> encodeMessage(std::string_view text, std::uint8_t header)
{
    std::vector<std::uint8_t> payload;
    payload.reserve(1 + text.size());
    payload.push_back(header);
    payload.insert(payload.end(), text.begin(), text.end());
    return payload;
}

std::vector<std::uint8_t> encodeGroundTracking(double latitude, double longitude, std::uint8_t state,
                                               bool onlineTracking)
{
    std::vector<std::uint8_t> payload;
    payload.reserve(7);
    appendPosition(payload, latitude, longitude);
    // The state is masked to four bits so a larger value cannot spill out of the high nibble, and
    // bit 0 carries online tracking. Example: landed well (9), online, gives 0x91.
    payload.push_back(static_cast<std::uint8_t>((state & 0xF) << 4 | (onlineTracking ? 1 : 0)));
    return payload;
}

} // namespace tarvo::sim
