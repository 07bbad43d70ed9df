#include "export/igc_export.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "utc/iso_time.h"

namespace tarvo::exporter {

namespace {

// Windows-1252 0xC0..0xFF without their accents; '_' where no letter fits.
constexpr std::string_view latinBase = "AAAAAAACEEEEIIIIDNOOOOO_OUUUUYTsaaaaaaaceeeeiiiidnooooo_ouuuuyty";

// "2026-12-09T12:00:00.000Z": the date and time fields are cut from it.
struct UtcText {
    explicit UtcText(record::TimeMs time) { record::formatIsoTime(time, text); }
    std::string_view field(std::size_t at, std::size_t size) const { return {text + at, size}; }
    char text[24];
};

// DDMMmmm or DDDMMmmm and the hemisphere: degrees, minutes with three decimals.
void appendAngle(std::string& out, double degrees, int degreeDigits, char positive, char negative)
{
    const long long thousandths = std::llround(std::fabs(degrees) * 60'000.0);
    char text[40];
    std::snprintf(text, sizeof text, "%0*lld%05lld%c", degreeDigits, thousandths / 60'000,
                  thousandths % 60'000, degrees < 0 ? negative : positive);
    out += text;
}

void appendAltitude(std::string& out, int metres)
{
    metres = std::clamp(metres, -9999, 99999);
    char text[16];
    if (metres < 0)
        std::snprintf(text, sizeof text, "-%04d", -metres);
    else
        std::snprintf(text, sizeof text, "%05d", metres);
    out += text;
}

void line(std::string& out, std::string_view text)
{
    out += text;
    out += "\r\n";
}

std::string addressText(fanet::Address address)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02X:%04X", address.manufacturer, address.device);
    return text;
}

} // namespace

std::string igcSafeText(std::string_view windows1252, std::size_t limit)
{
    std::string out;
    for (const char c : windows1252) {
        if (out.size() >= limit) break;
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0xC0)
            out += latinBase[byte - 0xC0];
        else if (byte < 0x20 || byte >= 0x7F || std::string_view("$*!\\^~").find(c) != std::string_view::npos)
            out += '_';
        else
            out += c;
    }
    return out;
}

std::string igcFileName(record::TimeMs firstFix, fanet::Address address, int flightOfDay)
{
    char text[32];
    std::snprintf(text, sizeof text, "-XXX-%02X%04X-%02d.igc", address.manufacturer, address.device,
                  std::clamp(flightOfDay, 1, 99));
    return std::string(UtcText(firstFix).field(0, 10)) + text;
}

std::string igcText(const IgcFlight& flight)
{
    std::vector<TrackPoint> points;
    for (const TrackPoint& point : flight.points)
        if (point.time) points.push_back(point);
    if (points.empty()) return {};
    std::stable_sort(points.begin(), points.end(),
                     [](const TrackPoint& a, const TrackPoint& b) { return *a.time < *b.time; });

    std::string out;
    const UtcText first(*points.front().time);
    line(out, "AXXXTRVTarvo FANET ground station");
    // DDMMYY, and the flight's number of the day, which only a recorder knows.
    line(out, "HFDTEDATE:" + std::string(first.field(8, 2)) + std::string(first.field(5, 2)) +
                  std::string(first.field(2, 2)) + ",01");
    line(out, "HFPLTPILOTINCHARGE:" + igcSafeText(flight.name));
    line(out, "HFGTYGLIDERTYPE:" + std::string(fanet::aircraftName(flight.aircraft)));
    line(out, "HFGIDGLIDERID:FANET " + addressText(flight.address));
    line(out, "HFDTMGPSDATUM:WGS84");
    line(out, "HFFTYFRTYPE:Rebuilt from received FANET positions,not a flight recorder");
    line(out, "LXXXRebuilt by a ground station from the FANET positions it received:");
    line(out, "LXXXnot the pilot's own flight recorder; gaps where nothing was heard.");

    record::TimeMs lastSecond = -1;
    for (const TrackPoint& point : points) {
        const record::TimeMs second = *point.time / 1000;
        if (second == lastSecond) continue;
        lastSecond = second;
        const UtcText time(*point.time);
        out += 'B';
        out += time.field(11, 2);
        out += time.field(14, 2);
        out += time.field(17, 2);
        double lon = std::fmod(point.position.lon_deg + 180.0, 360.0);
        lon = (lon < 0 ? lon + 360.0 : lon) - 180.0;
        appendAngle(out, std::clamp(point.position.lat_deg, -90.0, 90.0), 2, 'N', 'S');
        appendAngle(out, lon, 3, 'E', 'W');
        // A: a three-dimensional fix. No pressure altitude: zeros, as the format asks.
        out += "A00000";
        appendAltitude(out, point.alt_m);
        out += "\r\n";
    }
    return out;
}

} // namespace tarvo::exporter
