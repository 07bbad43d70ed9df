#include "flightapps/nmea.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace tarvo::flightapps::nmea {

namespace {

constexpr double knotsPerMs = 3600.0 / 1852.0;

// Appends with a fixed format: every format here is a literal, never data.
template <typename... Args> void appendf(std::string& out, const char* format, Args... args)
{
    std::array<char, 64> buffer{};
    const int n = std::snprintf(buffer.data(), buffer.size(), format, args...);
    if (n > 0)
        out.append(buffer.data(), std::min<std::size_t>(static_cast<std::size_t>(n), buffer.size() - 1));
}

// "hhmmss.ss" and the date parts of a UTC time.
struct Utc {
    int year, month, day, hour, minute, second, centis;
};
Utc utc(record::TimeMs time)
{
    using namespace std::chrono;
    const sys_time<milliseconds> at{milliseconds(time)};
    const auto days = floor<std::chrono::days>(at);
    const year_month_day date{days};
    const auto ms = (at - days).count();
    return Utc{static_cast<int>(date.year()),
               static_cast<int>(static_cast<unsigned>(date.month())),
               static_cast<int>(static_cast<unsigned>(date.day())),
               static_cast<int>(ms / 3'600'000),
               static_cast<int>(ms / 60'000 % 60),
               static_cast<int>(ms / 1000 % 60),
               static_cast<int>(ms % 1000 / 10)};
}

void appendTime(std::string& out, const Utc& t)
{
    appendf(out, "%02d%02d%02d.%02d", t.hour, t.minute, t.second, t.centis);
}

// "ddmm.mmmm,N" / "dddmm.mmmm,E": degrees and minutes to 1/10000 minute,
// rounded once so that 59.99995 minutes carries into the degree.
void appendAngle(std::string& out, double value, int degreeDigits, char positive, char negative)
{
    const auto units = static_cast<long long>(std::llround(std::fabs(value) * 60.0 * 10000.0));
    const long long degrees = units / 600000;
    const long long minutes = units % 600000;
    if (degreeDigits == 2)
        appendf(out, "%02lld%02lld.%04lld,", degrees, minutes / 10000, minutes % 10000);
    else
        appendf(out, "%03lld%02lld.%04lld,", degrees, minutes / 10000, minutes % 10000);
    out.push_back(value < 0 ? negative : positive);
}

} // namespace

std::uint8_t checksum(std::string_view body)
{
    std::uint8_t sum = 0;
    for (const char c : body)
        sum ^= static_cast<std::uint8_t>(c);
    return sum;
}

std::string sentence(std::string_view body)
{
    std::string out;
    out.reserve(body.size() + 6);
    out.push_back('$');
    out.append(body);
    appendf(out, "*%02X\r\n", static_cast<unsigned>(checksum(body)));
    return out;
}

std::string rmc(const OwnPosition& own, record::TimeMs time)
{
    const Utc t = utc(time);
    std::string body = "GPRMC,";
    appendTime(body, t);
    body += ",A,";
    appendAngle(body, own.lat_deg, 2, 'N', 'S');
    body.push_back(',');
    appendAngle(body, own.lon_deg, 3, 'E', 'W');
    body.push_back(',');
    appendf(body, "%.1f,", own.speed_ms.value_or(0.0) * knotsPerMs);
    if (own.track_deg) appendf(body, "%.1f", std::fmod(std::fmod(*own.track_deg, 360.0) + 360.0, 360.0));
    appendf(body, ",%02d%02d%02d,,,A", t.day, t.month, t.year % 100);
    return sentence(body);
}

std::string gga(const OwnPosition& own, record::TimeMs time)
{
    std::string body = "GPGGA,";
    appendTime(body, utc(time));
    body.push_back(',');
    appendAngle(body, own.lat_deg, 2, 'N', 'S');
    body.push_back(',');
    appendAngle(body, own.lon_deg, 3, 'E', 'W');
    // A fix; satellites, dilution and the geoid's separation are not known.
    body += ",1,,,";
    if (own.alt_m) appendf(body, "%.1f", *own.alt_m);
    body += ",M,,M,,";
    return sentence(body);
}

std::string pflau(std::size_t targets, bool ownPositionKnown, bool airborne)
{
    std::string body = "PFLAU,";
    appendf(body, "%zu", std::min<std::size_t>(targets, 99));
    // Receiving, transmitting and powered; alarm level 0, alarm type 0, no
    // bearing, height or distance of an alarm.
    body += ",1,";
    body.push_back(!ownPositionKnown ? '0' : airborne ? '2' : '1');
    body += ",1,0,,0,,";
    return sentence(body);
}

bool fits(double north_m, double east_m)
{
    // The fields are 16-bit signed whole metres, -32768 to 32767 as sent.
    const auto carried = [](double m) {
        return std::isfinite(m) && std::lround(m) >= -32768 && std::lround(m) <= 32767;
    };
    return carried(north_m) && carried(east_m);
}

std::string pflaa(const Traffic& traffic)
{
    std::string body = "PFLAA,0,";
    appendf(body, "%d,%d,", traffic.north_m, traffic.east_m);
    if (traffic.vertical_m) appendf(body, "%d", std::clamp(*traffic.vertical_m, -32768, 32767));
    // ID type 2: a device's own fixed address, as a FANET address is.
    appendf(body, ",2,%06X,", static_cast<unsigned>(traffic.id & 0xFFFFFFu));
    if (traffic.track_deg) {
        const long track = std::lround(*traffic.track_deg);
        appendf(body, "%ld", ((track % 360) + 360) % 360);
    }
    body += ",,"; // no turn rate
    if (traffic.speed_ms) appendf(body, "%ld", std::clamp(std::lround(*traffic.speed_ms), 0L, 32767L));
    body.push_back(',');
    if (traffic.climb_ms) {
        const double climb = std::clamp(std::round(*traffic.climb_ms * 10.0) / 10.0, -32.7, 32.7);
        appendf(body, "%.1f", climb == 0.0 ? 0.0 : climb); // never "-0.0"
    }
    body.push_back(',');
    body.push_back(traffic.aircraftType);
    return sentence(body);
}

} // namespace tarvo::flightapps::nmea
