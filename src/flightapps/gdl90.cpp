#include "flightapps/gdl90.h"

#include <algorithm>
#include <cmath>

namespace tarvo::flightapps::gdl90 {

namespace {

constexpr std::uint8_t flagByte = 0x7E;
constexpr std::uint8_t escapeByte = 0x7D;

// CRC-16-CCITT, polynomial 0x1021, computed a byte at a time from a table
// as GDL90's interface document gives it.
constexpr std::array<std::uint16_t, 256> crcTable = [] {
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned value = i << 8;
        for (int bit = 0; bit < 8; ++bit)
            value = (value << 1) ^ ((value & 0x8000u) != 0 ? 0x1021u : 0u);
        table[i] = static_cast<std::uint16_t>(value);
    }
    return table;
}();

void put24(Bytes& out, std::uint32_t value)
{
    out.push_back(static_cast<std::uint8_t>(value >> 16));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

// Latitude or longitude as 24-bit two's complement in units of 180 / 2^23 degrees.
std::uint32_t semicircles(double degrees)
{
    const auto units = static_cast<std::int32_t>(std::lround(degrees * 8388608.0 / 180.0));
    return static_cast<std::uint32_t>(units) & 0xFFFFFFu;
}

} // namespace

std::uint16_t crc(std::span<const std::uint8_t> message)
{
    std::uint16_t value = 0;
    for (const std::uint8_t byte : message)
        value = static_cast<std::uint16_t>(crcTable[value >> 8] ^ (value << 8) ^ byte);
    return value;
}

Bytes frame(std::span<const std::uint8_t> message)
{
    const std::uint16_t check = crc(message);
    Bytes out;
    out.reserve(message.size() * 2 + 6);
    out.push_back(flagByte);
    const auto put = [&out](std::uint8_t byte) {
        if (byte == flagByte || byte == escapeByte) {
            out.push_back(escapeByte);
            out.push_back(static_cast<std::uint8_t>(byte ^ 0x20));
        } else {
            out.push_back(byte);
        }
    };
    for (const std::uint8_t byte : message)
        put(byte);
    put(static_cast<std::uint8_t>(check & 0xFF));
    put(static_cast<std::uint8_t>(check >> 8));
    out.push_back(flagByte);
    return out;
}

Bytes heartbeat(bool positionValid, std::uint32_t secondsSinceMidnight)
{
    const std::uint32_t stamp = secondsSinceMidnight % 86400;
    // Status 1: position valid (bit 7), initialised (bit 0). Status 2: bit 16
    // of the time stamp (bit 7), UTC valid (bit 0).
    const auto status1 = static_cast<std::uint8_t>((positionValid ? 0x80 : 0x00) | 0x01);
    const auto status2 = static_cast<std::uint8_t>(((stamp >> 16) & 1u) << 7 | 0x01);
    return Bytes{0x00,
                 status1,
                 status2,
                 static_cast<std::uint8_t>(stamp & 0xFF),
                 static_cast<std::uint8_t>((stamp >> 8) & 0xFF),
                 0x00,
                 0x00};
}

Bytes report(std::uint8_t id, const Report& r)
{
    Bytes out;
    out.reserve(28);
    out.push_back(id);
    out.push_back(static_cast<std::uint8_t>(r.addressType & 0x0F)); // no traffic alert
    put24(out, r.address & 0xFFFFFFu);
    put24(out, semicircles(r.lat_deg));
    put24(out, semicircles(r.lon_deg));

    std::uint32_t altitude = 0xFFF; // invalid
    if (r.alt_ft)
        altitude =
            static_cast<std::uint32_t>(std::clamp(std::lround((*r.alt_ft + 1000.0) / 25.0), 0L, 0xFFEL));
    std::uint8_t misc = 0;
    if (r.track_deg) misc |= 0x01; // true track
    if (r.extrapolated) misc |= 0x04;
    if (r.airborne) misc |= 0x08;
    out.push_back(static_cast<std::uint8_t>(altitude >> 4));
    out.push_back(static_cast<std::uint8_t>((altitude & 0x0F) << 4 | misc));
    out.push_back(static_cast<std::uint8_t>((r.nic & 0x0F) << 4 | (r.nacp & 0x0F)));

    std::uint32_t horizontal = 0xFFF; // no data
    if (r.speed_kt) horizontal = static_cast<std::uint32_t>(std::clamp(std::lround(*r.speed_kt), 0L, 0xFFEL));
    std::uint32_t vertical = 0x800; // no data
    if (r.vertical_fpm)
        vertical =
            static_cast<std::uint32_t>(std::clamp(std::lround(*r.vertical_fpm / 64.0), -0x1FEL, 0x1FEL)) &
            0xFFFu;
    out.push_back(static_cast<std::uint8_t>(horizontal >> 4));
    out.push_back(static_cast<std::uint8_t>((horizontal & 0x0F) << 4 | (vertical >> 8)));
    out.push_back(static_cast<std::uint8_t>(vertical & 0xFF));

    std::uint8_t track = 0;
    if (r.track_deg) {
        const double wrapped = std::fmod(std::fmod(*r.track_deg, 360.0) + 360.0, 360.0);
        track = static_cast<std::uint8_t>(std::lround(wrapped * 256.0 / 360.0) & 0xFF);
    }
    out.push_back(track);
    out.push_back(r.emitter);
    for (const char c : r.callSign)
        out.push_back(static_cast<std::uint8_t>(c));
    out.push_back(0x00); // no emergency
    return out;
}

Bytes geometricAltitude(double alt_ft)
{
    const auto steps = static_cast<std::uint16_t>(
        static_cast<std::int16_t>(std::clamp(std::lround(alt_ft / 5.0), -32768L, 32767L)));
    return Bytes{11, static_cast<std::uint8_t>(steps >> 8), static_cast<std::uint8_t>(steps & 0xFF), 0x7F,
                 0xFF};
}

Bytes identification(std::string_view name, std::string_view longName)
{
    Bytes out;
    out.reserve(39);
    for (const std::uint8_t byte :
         std::initializer_list<std::uint8_t>{0x65, 0x00, 0x01}) // ID, sub-ID, version
        out.push_back(byte);
    out.resize(out.size() + 8, 0xFF); // no serial number
    const auto text = [&out](std::string_view value, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            const char c = i < value.size() ? value[i] : '\0';
            out.push_back(c >= 0x20 && c < 0x7F ? static_cast<std::uint8_t>(c) : 0);
        }
    };
    text(name, 8);
    text(longName, 16);
    // Capabilities: bit 0 set, geometric altitudes above mean sea level.
    for (const std::uint8_t byte : std::initializer_list<std::uint8_t>{0x00, 0x00, 0x00, 0x01})
        out.push_back(byte);
    return out;
}

} // namespace tarvo::flightapps::gdl90
