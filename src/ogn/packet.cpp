#include "ogn/packet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ogn/passcode.h"

namespace tarvo::ogn {

namespace {

// Rounded and held within [low, high]: radio values are untrusted.
long clamped(double value, long low, long high)
{
    if (!std::isfinite(value)) return low;
    const double rounded = std::round(value);
    if (rounded < static_cast<double>(low)) return low;
    if (rounded > static_cast<double>(high)) return high;
    return static_cast<long>(rounded);
}

// Appends printf-style text; the formats are all ours, never from data.
template <typename... Args> void appendf(std::string& out, const char* format, Args... args)
{
    char buffer[96];
    const int n = std::snprintf(buffer, sizeof buffer, format, args...);
    if (n > 0) out.append(buffer, std::min(static_cast<std::size_t>(n), sizeof buffer - 1));
}

// Degrees as whole degrees, minutes with two decimals, and the third decimal
// of the minutes apart, for the !Wab! precision field.
struct Angle {
    long degrees = 0;
    long hundredths = 0; // of a minute, 0-5999
    int third = 0;       // the minutes' third decimal
    bool negative = false;
};

Angle angle(double deg, double limit)
{
    Angle a;
    if (!std::isfinite(deg)) deg = 0;
    deg = std::clamp(deg, -limit, limit);
    a.negative = deg < 0;
    const long thousandths = clamped(std::fabs(deg) * 60000.0, 0, static_cast<long>(limit * 60000.0));
    a.degrees = thousandths / 60000;
    const long minutes = thousandths % 60000;
    a.hundredths = minutes / 10;
    a.third = static_cast<int>(minutes % 10);
    return a;
}

struct Place {
    Angle lat;
    Angle lon;
};

Place place(fanet::Position position)
{
    return {angle(position.lat_deg, 90.0), angle(position.lon_deg, 180.0)};
}

// DDMM.mmN then the symbol table, DDDMM.mmE then the symbol code.
void appendPlace(std::string& out, const Place& p, char table, char code)
{
    appendf(out, "%02ld%02ld.%02ld%c%c", p.lat.degrees, p.lat.hundredths / 100, p.lat.hundredths % 100,
            p.lat.negative ? 'S' : 'N', table);
    appendf(out, "%03ld%02ld.%02ld%c%c", p.lon.degrees, p.lon.hundredths / 100, p.lon.hundredths % 100,
            p.lon.negative ? 'W' : 'E', code);
}

void appendPrecision(std::string& out, const Place& p)
{
    appendf(out, " !W%d%d!", p.lat.third, p.lon.third);
}

void appendAltitudeFeet(std::string& out, double metres)
{
    const long feet = clamped(metres * 3.28084, -99999, 999999);
    if (feet < 0)
        appendf(out, "/A=-%05ld", -feet);
    else
        appendf(out, "/A=%06ld", feet);
}

// Whole degrees 1-360: APRS keeps 000 for "unknown", so north is 360.
long courseDegrees(double deg)
{
    const long whole = clamped(std::fmod(std::isfinite(deg) ? deg : 0.0, 360.0), -360, 360);
    const long course = ((whole % 360) + 360) % 360;
    return course == 0 ? 360 : course;
}

std::string header(std::string_view source, std::string_view path, std::string_view station)
{
    std::string out;
    out.reserve(128);
    out.append(source).append(">OGNFNT,").append(path);
    if (!station.empty()) out.append(",").append(station);
    out.push_back(':');
    return out;
}

std::string relayedHeader(fanet::Address sender, std::string_view station)
{
    return header(senderCallsign(sender), "qAS", station);
}

// The OGN id byte: stealth 0, no-tracking 0, aircraft type, address type.
int idByte(int ognType, fanet::Address sender)
{
    const int addressType = sender.manufacturer == 0x11 ? 2 : 3;
    return (ognType & 0xF) << 2 | addressType;
}

void appendId(std::string& out, int ognType, fanet::Address sender)
{
    appendf(out, " id%02X%02X%04X", idByte(ognType, sender), static_cast<unsigned>(sender.manufacturer),
            static_cast<unsigned>(sender.device));
}

struct Symbol {
    char table;
    char code;
    int ognType;
};

Symbol aircraftSymbol(fanet::AircraftType type)
{
    switch (type) {
    case fanet::AircraftType::Paraglider:
        return {'/', 'g', 7};
    case fanet::AircraftType::Hangglider:
        return {'/', 'g', 6};
    case fanet::AircraftType::Balloon:
        return {'/', 'O', 11};
    case fanet::AircraftType::Glider:
        return {'/', '\'', 1};
    case fanet::AircraftType::Powered:
        return {'\\', '^', 8};
    case fanet::AircraftType::Helicopter:
        return {'/', 'X', 3};
    case fanet::AircraftType::Uav:
        return {'/', '\'', 13};
    case fanet::AircraftType::Other:
        break;
    }
    return {'/', 'z', 0};
}

std::string finished(std::string packet)
{
    if (packet.size() > maxPacketBytes) packet.resize(maxPacketBytes);
    return packet;
}

// Windows-1252 letters 0xC0-0xFF without their accents; "" for the two
// signs (multiplication, division) among them.
constexpr std::string_view latinLetters[64] = {
    "A", "A", "A", "A", "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I",  "I",
    "D", "N", "O", "O", "O", "O", "O",  "",  "O", "U", "U", "U", "U", "Y", "Th", "ss",
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",
    "d", "n", "o", "o", "o", "o", "o",  "",  "o", "u", "u", "u", "u", "y", "th", "y"};

std::string_view asciiFor(unsigned char byte)
{
    switch (byte) {
    case 0x8A:
        return "S";
    case 0x8C:
        return "OE";
    case 0x8E:
        return "Z";
    case 0x9A:
        return "s";
    case 0x9C:
        return "oe";
    case 0x9E:
        return "z";
    case 0x9F:
        return "Y";
    default:
        break;
    }
    if (byte >= 0xC0) return latinLetters[byte - 0xC0];
    return {};
}

} // namespace

std::string senderCallsign(fanet::Address address)
{
    std::string out = "FNT";
    appendf(out, "%02X%04X", static_cast<unsigned>(address.manufacturer),
            static_cast<unsigned>(address.device));
    return out;
}

std::string formatTimeOfDay(record::TimeMs time)
{
    constexpr record::TimeMs day = 86400;
    record::TimeMs seconds = time / 1000;
    if (time < 0 && time % 1000 != 0) --seconds;
    seconds = ((seconds % day) + day) % day;
    std::string out;
    appendf(out, "%02lld%02lld%02lldh", static_cast<long long>(seconds / 3600),
            static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    return out;
}

std::string loginLine(std::string_view callsign, std::string_view version)
{
    std::string out = "user ";
    out.append(callsign);
    appendf(out, " pass %d vers tarvo ", aprsPasscode(callsign));
    out.append(printableAscii(version));
    return finished(std::move(out));
}

std::string stationPositionPacket(std::string_view station, const record::Station& where, record::TimeMs time)
{
    std::string out = header(station, "TCPIP*", {});
    out.push_back('/');
    out.append(formatTimeOfDay(time));
    appendPlace(out, place({where.lat_deg, where.lon_deg}), 'I', '&');
    if (where.alt_m) appendAltitudeFeet(out, *where.alt_m);
    return finished(std::move(out));
}

std::string stationStatusPacket(std::string_view station, std::string_view facts, record::TimeMs time)
{
    std::string out = header(station, "TCPIP*", {});
    out.push_back('>');
    out.append(formatTimeOfDay(time));
    out.push_back(' ');
    out.append(printableAscii(facts));
    return finished(std::move(out));
}

std::string trackingPacket(std::string_view station, fanet::Address sender, const fanet::Tracking& tracking,
                           record::TimeMs time)
{
    const Symbol symbol = aircraftSymbol(tracking.aircraft);
    const Place p = place(tracking.position);
    std::string out = relayedHeader(sender, station);
    out.push_back('/');
    out.append(formatTimeOfDay(time));
    appendPlace(out, p, symbol.table, symbol.code);
    appendf(out, "%03ld/%03ld", courseDegrees(tracking.heading_deg),
            clamped(tracking.speed_kmh * 0.539957, 0, 999));
    appendAltitudeFeet(out, tracking.alt_m);
    appendPrecision(out, p);
    appendId(out, symbol.ognType, sender);
    appendf(out, " %+03ldfpm", clamped(tracking.climb_ms * 196.85, -99999, 99999));
    return finished(std::move(out));
}

std::string groundTrackingPacket(std::string_view station, fanet::Address sender,
                                 const fanet::GroundTracking& ground, record::TimeMs time)
{
    const Place p = place(ground.position);
    std::string out = relayedHeader(sender, station);
    out.push_back('/');
    out.append(formatTimeOfDay(time));
    appendPlace(out, p, '\\', 'n');
    appendPrecision(out, p);
    appendId(out, 15, sender);
    appendf(out, " FNT7%X", static_cast<unsigned>(ground.state & 0xF));
    return finished(std::move(out));
}

std::optional<std::string> namePacket(std::string_view station, fanet::Address sender,
                                      const fanet::Name& name, record::TimeMs time)
{
    const std::string text = printableAscii(name.text);
    if (text.empty()) return std::nullopt;
    std::string out = relayedHeader(sender, station);
    out.push_back('>');
    out.append(formatTimeOfDay(time));
    out.append(" Name=\"");
    // The closing quote stays even when a long name is cut.
    const std::size_t room = maxPacketBytes - std::min(maxPacketBytes, out.size() + 1);
    out.append(text.substr(0, room));
    out.push_back('"');
    return finished(std::move(out));
}

bool carriesWeather(const fanet::Service& service)
{
    return service.wind_heading_deg || service.wind_speed_kmh || service.wind_gust_kmh || service.temp_c ||
           service.humidity_pct || service.pressure_hpa;
}

std::optional<std::string> weatherPacket(std::string_view station, fanet::Address sender,
                                         const fanet::Service& service, record::TimeMs time)
{
    // OGN reads the part after '_' as weather only when it opens with a
    // numeric wind and is at least 15 characters long; anything else it
    // drops or misreads, so such a report is not written at all.
    constexpr std::size_t shortestWeather = 15;
    if (!service.position || !service.wind_heading_deg || !service.wind_speed_kmh) return std::nullopt;
    std::string out = relayedHeader(sender, station);
    out.push_back('/');
    out.append(formatTimeOfDay(time));
    appendPlace(out, place(*service.position), '/', '_');
    const std::size_t weather = out.size();
    appendf(out, "%03ld/%03ld", courseDegrees(*service.wind_heading_deg),
            clamped(*service.wind_speed_kmh * 0.621371, 0, 999));
    if (service.wind_gust_kmh) appendf(out, "g%03ld", clamped(*service.wind_gust_kmh * 0.621371, 0, 999));
    if (service.temp_c) appendf(out, "t%03ld", clamped(*service.temp_c * 9.0 / 5.0 + 32.0, -99, 999));
    if (service.humidity_pct) {
        // Two digits: 100 % is written 00, and 0 % cannot be.
        const long humidity = clamped(*service.humidity_pct, 1, 100);
        appendf(out, "h%02ld", humidity % 100);
    }
    if (service.pressure_hpa) appendf(out, "b%05ld", clamped(*service.pressure_hpa * 10.0, 0, 99999));
    if (out.size() - weather < shortestWeather) return std::nullopt;
    return finished(std::move(out));
}

std::string printableAscii(std::string_view windows1252)
{
    std::string out;
    out.reserve(windows1252.size());
    for (const char c : windows1252) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '"')
            out.push_back('\'');
        else if (byte >= 0x20 && byte < 0x7F)
            out.push_back(c);
        else
            out.append(asciiFor(byte));
    }
    const std::size_t first = out.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    const std::size_t last = out.find_last_not_of(' ');
    return out.substr(first, last - first + 1);
}

} // namespace tarvo::ogn
