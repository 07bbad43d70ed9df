#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Readers of what the feeds send, written from the published descriptions
// (NMEA 0183 framing, FLARM's data port description, the GDL90 data
// interface document, ForeFlight's GDL90 extensions), not from the
// encoders: each checks what a flight app would check and fails loudly.
namespace tarvo::flightapps::testing {

// One NMEA sentence: "$" fields "*" HH CR LF with HH the XOR of the bytes
// between, upper-case hex. `error` says what broke the rules.
struct Sentence {
    std::vector<std::string> fields; // fields[0] is the talker and type, "GPRMC"
};
inline std::optional<Sentence> readSentence(std::string_view text, std::string& error)
{
    if (text.size() < 6 || text.front() != '$') return error = "no '$'", std::nullopt;
    if (text.substr(text.size() - 2) != "\r\n") return error = "no CR LF", std::nullopt;
    const std::size_t star = text.find('*');
    if (star == std::string_view::npos || star + 5 != text.size())
        return error = "no '*HH' before CR LF", std::nullopt;
    unsigned sum = 0;
    for (std::size_t i = 1; i < star; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c > 0x7E || c == '$' || c == '*' || c == '!')
            return error = "a byte outside the field set", std::nullopt;
        sum ^= c;
    }
    const std::string hex = std::string(text.substr(star + 1, 2));
    if (hex.find_first_not_of("0123456789ABCDEF") != std::string::npos)
        return error = "checksum not upper hex", std::nullopt;
    if (std::stoul(hex, nullptr, 16) != sum) return error = "checksum " + hex + " wrong", std::nullopt;
    Sentence s;
    std::string field;
    for (std::size_t i = 1; i < star; ++i) {
        if (text[i] == ',') {
            s.fields.push_back(field);
            field.clear();
        } else {
            field.push_back(text[i]);
        }
    }
    s.fields.push_back(field);
    return s;
}

// Splits a stream of sentences at each LF.
inline std::vector<std::string> splitLines(std::string_view stream)
{
    std::vector<std::string> out;
    while (!stream.empty()) {
        const std::size_t lf = stream.find('\n');
        const std::size_t end = lf == std::string_view::npos ? stream.size() : lf + 1;
        out.emplace_back(stream.substr(0, end));
        stream.remove_prefix(end);
    }
    return out;
}

// "ddmm.mmmm" + hemisphere to degrees.
inline double readAngle(const std::string& value, const std::string& hemisphere, int degreeDigits)
{
    const double degrees = std::stod(value.substr(0, static_cast<std::size_t>(degreeDigits)));
    const double minutes = std::stod(value.substr(static_cast<std::size_t>(degreeDigits)));
    const double angle = degrees + minutes / 60.0;
    return hemisphere == "S" || hemisphere == "W" ? -angle : angle;
}

// GDL90's CRC, bit by bit: the CCITT polynomial x^16 + x^12 + x^5 + 1 from
// zero, where the interface document's procedure shifts the register a whole
// byte (reducing what leaves it) and then adds the message byte into its low
// eight bits.
inline std::uint16_t crcBitwise(const std::vector<std::uint8_t>& bytes)
{
    std::uint16_t crc = 0;
    for (const std::uint8_t byte : bytes) {
        for (int i = 0; i < 8; ++i)
            crc = static_cast<std::uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1);
        crc = static_cast<std::uint16_t>(crc ^ byte);
    }
    return crc;
}

// The messages of a datagram: each between flag bytes, unstuffed, its CRC
// (low byte first) checked and taken off. `error` says what broke the rules.
inline std::optional<std::vector<std::vector<std::uint8_t>>>
readFrames(const std::vector<std::uint8_t>& datagram, std::string& error)
{
    std::vector<std::vector<std::uint8_t>> out;
    std::size_t i = 0;
    while (i < datagram.size()) {
        if (datagram[i] != 0x7E) return error = "no flag byte at a frame's start", std::nullopt;
        std::vector<std::uint8_t> message;
        ++i;
        bool closed = false;
        while (i < datagram.size()) {
            const std::uint8_t b = datagram[i++];
            if (b == 0x7E) {
                closed = true;
                break;
            }
            if (b == 0x7D) {
                if (i >= datagram.size()) return error = "escape at the end", std::nullopt;
                const std::uint8_t next = static_cast<std::uint8_t>(datagram[i++] ^ 0x20);
                if (next != 0x7E && next != 0x7D)
                    return error = "escape of a byte that needs none", std::nullopt;
                message.push_back(next);
            } else {
                message.push_back(b);
            }
        }
        if (!closed) return error = "no closing flag byte", std::nullopt;
        if (message.size() < 3) return error = "a frame shorter than an ID and a CRC", std::nullopt;
        const std::uint16_t sent =
            static_cast<std::uint16_t>(message[message.size() - 2] | message.back() << 8);
        message.resize(message.size() - 2);
        if (crcBitwise(message) != sent) return error = "CRC wrong", std::nullopt;
        out.push_back(std::move(message));
    }
    return out;
}

// A traffic or ownship report's fields in their units.
struct ReportFields {
    int alert = 0;
    int addressType = 0;
    std::uint32_t address = 0;
    double lat_deg = 0;
    double lon_deg = 0;
    std::optional<int> alt_ft;
    bool airborne = false;
    bool extrapolated = false;
    int trackType = 0;
    int nic = 0;
    int nacp = 0;
    std::optional<int> speed_kt;
    std::optional<int> vertical_fpm;
    double track_deg = 0;
    int emitter = 0;
    std::string callSign;
    int emergency = 0;
};
inline std::int32_t signed24(std::uint32_t v)
{
    return (v & 0x800000u) != 0 ? static_cast<std::int32_t>(v) - 0x1000000 : static_cast<std::int32_t>(v);
}
inline std::optional<ReportFields> readReport(const std::vector<std::uint8_t>& m)
{
    if (m.size() != 28 || (m[0] != 10 && m[0] != 20)) return std::nullopt;
    ReportFields r;
    r.alert = m[1] >> 4;
    r.addressType = m[1] & 0x0F;
    r.address = static_cast<std::uint32_t>(m[2] << 16 | m[3] << 8 | m[4]);
    r.lat_deg = signed24(static_cast<std::uint32_t>(m[5] << 16 | m[6] << 8 | m[7])) * 180.0 / 8388608.0;
    r.lon_deg = signed24(static_cast<std::uint32_t>(m[8] << 16 | m[9] << 8 | m[10])) * 180.0 / 8388608.0;
    const int altitude = m[11] << 4 | m[12] >> 4;
    if (altitude != 0xFFF) r.alt_ft = altitude * 25 - 1000;
    const int misc = m[12] & 0x0F;
    r.airborne = (misc & 0x08) != 0;
    r.extrapolated = (misc & 0x04) != 0;
    r.trackType = misc & 0x03;
    r.nic = m[13] >> 4;
    r.nacp = m[13] & 0x0F;
    const int horizontal = m[14] << 4 | m[15] >> 4;
    if (horizontal != 0xFFF) r.speed_kt = horizontal;
    int vertical = (m[15] & 0x0F) << 8 | m[16];
    if (vertical != 0x800) {
        if (vertical >= 0x800) vertical -= 0x1000;
        r.vertical_fpm = vertical * 64;
    }
    r.track_deg = m[17] * 360.0 / 256.0;
    r.emitter = m[18];
    r.callSign.assign(m.begin() + 19, m.begin() + 27);
    r.emergency = m[27] >> 4;
    return r;
}

} // namespace tarvo::flightapps::testing
