#include "display/display_decoders.h"

#include <algorithm>
#include <array>

#include "display/number_format.h"

namespace tarvo::display {

namespace {

constexpr double latitudeUnitsPerDegree = 93206.0;
constexpr double longitudeUnitsPerDegree = 46603.0;
constexpr std::size_t maxTextBytes = 128;
constexpr char degreeSign = '\xB0'; // Windows-1252

// The payload text from character `offset`, empty past its end.
std::string_view payloadFrom(const FrameHeader& header, std::size_t offset)
{
    return offset < header.payloadText.size() ? header.payloadText.substr(offset) : std::string_view{};
}

std::string_view textOf(const std::array<char, 5>& field)
{
    return field.data();
}

// "<manufacturer>:<deviceId>"
void appendSender(DisplayLine& line, const FrameHeader& header)
{
    line.append(textOf(header.manufacturer));
    line.append(':');
    line.append(textOf(header.deviceId));
}

// " at Pos <latitude> <longitude>" from the 24-bit positions that begin at
// payload bytes `latitudeByte` and `latitudeByte` + 3.
void appendPosition(DisplayLine& line, const FrameHeader& header, std::size_t latitudeByte)
{
    const double latitude = position24(payloadFrom(header, 2 * latitudeByte)) / latitudeUnitsPerDegree;
    const double longitude =
        position24(payloadFrom(header, 2 * (latitudeByte + 3))) / longitudeUnitsPerDegree;
    line.append(" at Pos ");
    line.append(formatFixed(latitude, 9, 4));
    line.append(' ');
    line.append(formatFixed(longitude, 9, 4));
}

// Characters of payload bytes first..n-1 (low 8 bits each), ending at the
// first zero character.
void appendPayloadText(DisplayLine& line, const FrameHeader& header, std::size_t first)
{
    const std::size_t n = std::min<std::size_t>(header.payloadLength, maxTextBytes);
    for (std::size_t k = first; k < n; ++k) {
        const char c = static_cast<char>(payloadByte(header, k) & 0xFFu);
        if (c == '\0') break;
        line.append(c);
    }
}

// Wind speed in km/h from its byte: 0.2 km/h units, times 5 when bit 7 is set.
double windSpeed(std::uint32_t byte)
{
    const std::uint32_t s = byte >= 128 ? (byte - 128) * 5 : byte;
    return s / 5.0;
}

} // namespace

const char* aircraftTypeName(unsigned aircraftType)
{
    static constexpr std::array<const char*, 8> names{"???",    "Paraglider",       "Hangglider", "Balloon",
                                                      "Glider", "Powered Aircraft", "Helicopter", "UAV"};
    return names[aircraftType & 7u];
}

// Tracking, 11 bytes:
// [lat0][lat1][lat2] [lon0][lon1][lon2] [t0][t1] [..][..][..]
// lat 1/93206 degree, lon 1/46603 degree, 24-bit LE two's complement;
// aircraft type in bits 12..14 of the 16-bit LE word t.
DisplayLine decodeTracking(const FrameHeader& header)
{
    if (header.payloadLength != 11) return DisplayLine(trackingWrongDataText);

    const std::uint32_t word = (payloadByte(header, 7) << 8) | payloadByte(header, 6);
    const unsigned aircraftType = (word >> 12) & 7u;

    DisplayLine line("Tracking from ");
    line.append(aircraftTypeName(aircraftType));
    line.append(' ');
    appendSender(line, header);
    appendPosition(line, header, 0);
    return line;
}

// Name: every payload byte is a character; at most 128 shown.
DisplayLine decodeName(const FrameHeader& header)
{
    DisplayLine line("Name from ");
    appendSender(line, header);
    line.append(" '");
    appendPayloadText(line, header, 0);
    line.append('\'');
    return line;
}

// Message: [header] [text...]; the header byte is not shown, at most 127
// characters are.
DisplayLine decodeMessage(const FrameHeader& header)
{
    DisplayLine line("Message from ");
    appendSender(line, header);
    line.append(" '");
    appendPayloadText(line, header, 1);
    line.append('\'');
    return line;
}

// Service (weather), 14 bytes:
// [0x78] [lat0][lat1][lat2] [lon0][lon1][lon2] [temp] [heading] [wind] [gusts]
// [humidity] [p0][p1]
// temp 0.5 degC two's complement; heading (byte / 16) * 22 degrees; wind and
// gusts 0.2 km/h, x5 with bit 7; humidity 0.4 %; pressure 0.01 hPa above 430.
DisplayLine decodeService(const FrameHeader& header)
{
    if (header.payloadLength != 14 || payloadByte(header, 0) != 0x78)
        return DisplayLine(weatherUnknownDataText);

    const std::int32_t t = static_cast<std::int32_t>(payloadByte(header, 7));
    const double temperature = (t > 127 ? t - 256 : t) / 2.0;
    const long long heading = static_cast<long long>(payloadByte(header, 8) / 16) * 22;
    const double wind = windSpeed(payloadByte(header, 9));
    const double gusts = windSpeed(payloadByte(header, 10));
    // Humidity and pressure pass through single precision, as the receiver's
    // readers show them; this decides the shown tenth of some pressures.
    const float humidity = static_cast<float>(payloadByte(header, 11) * 0.4);
    const std::uint32_t rawPressure = (payloadByte(header, 13) * 256 + payloadByte(header, 12)) & 0xFFFFu;
    const float pressure = static_cast<float>(rawPressure / 100.0 + 430.0);

    DisplayLine line("Weatherinfo from ");
    appendSender(line, header);
    appendPosition(line, header, 1);
    line.append(' ');
    line.append(formatFixed(temperature, 5, 1));
    line.append(degreeSign);
    line.append("C ");
    line.append(formatInteger(heading, 4));
    line.append(degreeSign);
    line.append(' ');
    line.append(formatFixed(wind, 5, 1));
    line.append("km/h ");
    line.append(formatFixed(gusts, 5, 1));
    line.append("km/h ");
    line.append(formatFixed(humidity, 4, 1));
    line.append("% ");
    line.append(formatFixed(pressure, 6, 1));
    line.append("hPa");
    return line;
}

std::optional<DisplayLine> decodeFrameLine(const receive::ReceivedLine& line)
{
    const std::optional<FrameHeader> header = parseFrameHeader(line);
    if (!header) return std::nullopt;

    using Decoder = DisplayLine (*)(const FrameHeader&);
    static constexpr std::array<Decoder, 5> decoders{nullptr, decodeTracking, decodeName, decodeMessage,
                                                     decodeService};
    if (header->frameType >= decoders.size() || decoders[header->frameType] == nullptr) return std::nullopt;
    return decoders[header->frameType](*header);
}

} // namespace tarvo::display
