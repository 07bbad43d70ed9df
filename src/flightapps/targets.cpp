#include "flightapps/targets.h"

#include "flightapps/nmea.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tarvo::flightapps {

namespace {

constexpr double earthRadiusM = 6371008.8; // mean radius (IUGG)
constexpr double degToRad = std::numbers::pi / 180.0;

} // namespace

Offset offsetBetween(const fanet::Position& from, const fanet::Position& to)
{
    double dLon = to.lon_deg - from.lon_deg;
    if (dLon > 180) dLon -= 360;
    if (dLon < -180) dLon += 360;
    const double midLat = (from.lat_deg + to.lat_deg) / 2 * degToRad;
    return Offset{(to.lat_deg - from.lat_deg) * degToRad * earthRadiusM,
                  dLon * degToRad * earthRadiusM * std::cos(midLat)};
}

fanet::Position moved(const fanet::Position& from, double track_deg, double distance_m)
{
    const double north = distance_m * std::cos(track_deg * degToRad);
    const double east = distance_m * std::sin(track_deg * degToRad);
    fanet::Position to;
    to.lat_deg = from.lat_deg + north / earthRadiusM / degToRad;
    const double cosLat = std::max(std::cos(from.lat_deg * degToRad), 1e-6);
    to.lon_deg = from.lon_deg + east / (earthRadiusM * cosLat) / degToRad;
    if (to.lon_deg > 180) to.lon_deg -= 360;
    if (to.lon_deg < -180) to.lon_deg += 360;
    return to;
}

std::vector<Target> targetsAt(const traffic::TrafficState& state, const OwnPosition& own, record::TimeMs now,
                              const TargetOptions& options)
{
    std::vector<Target> out;
    const fanet::Position here{own.lat_deg, own.lon_deg};
    for (const auto& [address, entry] : state.entries()) {
        // Aircraft only: a ground frame carries no height, speed or track.
        if (entry.kind != traffic::Kind::Aircraft || !entry.position || !entry.alt_m) continue;
        if (entry.lastPosition < options.notBefore) continue;
        const record::TimeMs age = now - entry.lastPosition;
        if (age > options.carryMs) continue;
        const double seconds = static_cast<double>(std::max<record::TimeMs>(age, 0)) / 1000.0;

        Target t;
        t.address = address;
        t.id = static_cast<std::uint32_t>(address.manufacturer) << 16 | address.device;
        t.aircraft = entry.aircraft.value_or(fanet::AircraftType::Other);
        t.name = entry.name;
        t.speed_ms = entry.speed_kmh.value_or(0) / 3.6;
        t.climb_ms = entry.climb_ms.value_or(0);
        t.track_deg = entry.heading_deg.value_or(0);
        t.extrapolated = age > 0;
        t.position = moved(*entry.position, t.track_deg, t.speed_ms * seconds);
        t.alt_m = *entry.alt_m + t.climb_ms * seconds;
        const Offset offset = offsetBetween(here, t.position);
        // Farther north or east than $PFLAA carries: left out, never clipped,
        // and the GDL90 feed shows the same set.
        if (!nmea::fits(offset.north_m, offset.east_m)) continue;
        t.north_m = offset.north_m;
        t.east_m = offset.east_m;
        if (own.alt_m) t.up_m = t.alt_m - *own.alt_m;
        out.push_back(std::move(t));
    }
    std::sort(out.begin(), out.end(), [](const Target& a, const Target& b) {
        return std::hypot(a.north_m, a.east_m) < std::hypot(b.north_m, b.east_m);
    });
    return out;
}

} // namespace tarvo::flightapps
