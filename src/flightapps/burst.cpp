#include "flightapps/burst.h"

#include "flightapps/aircraft_category.h"
#include "flightapps/nmea.h"

#include <cmath>

namespace tarvo::flightapps {

namespace {

constexpr double feetPerMetre = 1 / 0.3048;
constexpr double knotsPerMs = 3600.0 / 1852.0;

} // namespace

std::string nmeaBurst(const std::optional<OwnPosition>& own, const std::vector<Target>& targets,
                      record::TimeMs now)
{
    if (!own) return nmea::pflau(0, false, false);
    std::string out = nmea::rmc(*own, now);
    out += nmea::gga(*own, now);
    out += nmea::pflau(targets.size(), true, own->airborne);
    for (const Target& t : targets) {
        if (!nmea::fits(t.north_m, t.east_m)) continue;
        nmea::Traffic traffic;
        traffic.north_m = static_cast<int>(std::lround(t.north_m));
        traffic.east_m = static_cast<int>(std::lround(t.east_m));
        if (t.up_m) traffic.vertical_m = static_cast<int>(std::lround(*t.up_m));
        traffic.id = t.id;
        traffic.track_deg = t.track_deg;
        traffic.speed_ms = t.speed_ms;
        traffic.climb_ms = t.climb_ms;
        traffic.aircraftType = flarmAircraftType(t.aircraft);
        out += nmea::pflaa(traffic);
    }
    return out;
}

std::vector<gdl90::Bytes> gdl90Burst(const std::optional<OwnPosition>& own,
                                     const std::vector<Target>& targets, record::TimeMs now,
                                     const Gdl90Identity& identity, std::size_t maxDatagram)
{
    std::vector<gdl90::Bytes> datagrams(1);
    const auto add = [&](const gdl90::Bytes& message) {
        const gdl90::Bytes framed = gdl90::frame(message);
        if (!datagrams.back().empty() && datagrams.back().size() + framed.size() > maxDatagram)
            datagrams.emplace_back();
        datagrams.back().insert(datagrams.back().end(), framed.begin(), framed.end());
    };
    const record::TimeMs dayMs = ((now % 86'400'000) + 86'400'000) % 86'400'000;
    add(gdl90::heartbeat(own.has_value(), static_cast<std::uint32_t>(dayMs / 1000)));
    add(gdl90::identification(identity.name, identity.longName));
    if (!own) return datagrams;

    gdl90::Report ownship;
    ownship.address = 0; // the station has no address of its own on the air
    ownship.lat_deg = own->lat_deg;
    ownship.lon_deg = own->lon_deg;
    if (own->alt_m) ownship.alt_ft = *own->alt_m * feetPerMetre;
    ownship.airborne = own->airborne;
    if (own->speed_ms) ownship.speed_kt = *own->speed_ms * knotsPerMs;
    if (own->climb_ms) ownship.vertical_fpm = *own->climb_ms * feetPerMetre * 60;
    ownship.track_deg = own->track_deg;
    add(gdl90::report(gdl90::kOwnship, ownship));
    if (own->alt_m) add(gdl90::geometricAltitude(*own->alt_m * feetPerMetre));

    for (const Target& t : targets) {
        gdl90::Report r;
        r.addressType = 1; // self-assigned: a FANET address is no ICAO address
        r.address = t.id;
        r.lat_deg = t.position.lat_deg;
        r.lon_deg = t.position.lon_deg;
        r.alt_ft = t.alt_m * feetPerMetre;
        r.airborne = true; // a tracking frame is sent in flight; on the ground FANET sends ground tracking
        r.extrapolated = t.extrapolated;
        r.speed_kt = t.speed_ms * knotsPerMs;
        r.vertical_fpm = t.climb_ms * feetPerMetre * 60;
        r.track_deg = t.track_deg;
        r.emitter = gdl90Emitter(t.aircraft);
        r.callSign = callSign(t.name, t.id);
        add(gdl90::report(gdl90::kTraffic, r));
    }
    return datagrams;
}

} // namespace tarvo::flightapps
