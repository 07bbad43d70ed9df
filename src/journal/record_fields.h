#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "fanet/record.h"
#include "site/station.h"

// Each payload's members in a record's JSON (docs/json.md), declared once:
// the name, the unit, and where the value is kept. The journal (and so MQTT)
// writes them, the map's snapshot writes the same names for what it keeps,
// and the weather file's reader reads them back. A new member of a payload
// is a row here and a line in docs/json.md. The tables list the members in
// the order the journal writes them.
namespace tarvo::journal::fields {

template <typename Owner, typename T> struct Field {
    std::string_view name;
    std::string_view unit; // empty: a flag, a count or a name
    T Owner::*member;
    // A value written as a name, not a number (an aircraft type).
    std::string_view (*text)(T) = nullptr;
};
template <typename Owner, typename T>
Field(std::string_view, std::string_view, T Owner::*) -> Field<Owner, T>;
template <typename Owner, typename T>
Field(std::string_view, std::string_view, T Owner::*, std::string_view (*)(T)) -> Field<Owner, T>;

// Calls `f` with each field of `table`, in order.
template <typename Table, typename F> constexpr void forEach(const Table& table, F&& f)
{
    std::apply([&f](const auto&... field) { (f(field), ...); }, table);
}

template <typename T> struct IsOptional : std::false_type {
};
template <typename T> struct IsOptional<std::optional<T>> : std::true_type {
};

// Writes one value with `sink`'s boolean, number (a double), integer and
// string, each taking (name, value); an empty optional is left out.
template <typename Sink, typename T, typename Text>
void writeValue(Sink& sink, std::string_view name, const T& value, Text text)
{
    if constexpr (IsOptional<T>::value) {
        if (value) writeValue(sink, name, *value, nullptr);
    } else if constexpr (std::is_same_v<T, bool>) {
        sink.boolean(name, value);
    } else if constexpr (std::is_floating_point_v<T>) {
        sink.number(name, value);
    } else {
        if constexpr (!std::is_null_pointer_v<Text>) {
            if (text != nullptr) {
                sink.string(name, text(value));
                return;
            }
        }
        sink.integer(name, static_cast<std::int64_t>(value));
    }
}

// Writes `owner`'s value of `field`.
template <typename Sink, typename Owner, typename T>
void write(Sink& sink, const Field<Owner, T>& field, const Owner& owner)
{
    writeValue(sink, field.name, owner.*field.member, field.text);
}

// Writes each field of `table` that `owner` has.
template <typename Sink, typename Table, typename Owner>
void writeAll(Sink& sink, const Table& table, const Owner& owner)
{
    forEach(table, [&](const auto& field) { write(sink, field, owner); });
}

// A position, wherever one is: a frame's, the receiver's site, a station's
// status. North and east positive.
namespace position {
inline constexpr Field lat{"lat", "degrees", &fanet::Position::lat_deg};
inline constexpr Field lon{"lon", "degrees", &fanet::Position::lon_deg};
inline constexpr auto all = std::tuple{lat, lon};
} // namespace position

// Where a receiver stands (--station, a station's status): a position and
// a height, named as a frame's.
namespace site {
inline constexpr Field lat{position::lat.name, position::lat.unit, &record::Station::lat_deg};
inline constexpr Field lon{position::lon.name, position::lon.unit, &record::Station::lon_deg};
inline constexpr Field alt{"alt_m", "m", &record::Station::alt_m};
inline constexpr auto all = std::tuple{lat, lon, alt};
} // namespace site

// Type 1, after its position.
namespace tracking {
inline constexpr Field online{"online", "", &fanet::Tracking::online};
inline constexpr Field aircraft{"aircraft", "", &fanet::Tracking::aircraft, &fanet::aircraftName};
inline constexpr Field alt{"alt_m", "m", &fanet::Tracking::alt_m};
inline constexpr Field speed{"speed_kmh", "km/h", &fanet::Tracking::speed_kmh};
inline constexpr Field climb{"climb_ms", "m/s", &fanet::Tracking::climb_ms};
inline constexpr Field heading{"heading_deg", "degrees", &fanet::Tracking::heading_deg};
inline constexpr Field turnRate{"turn_rate_dps", "degrees/s", &fanet::Tracking::turn_rate_dps};
inline constexpr Field qneOffset{"qne_offset_m", "m", &fanet::Tracking::qne_offset_m};
inline constexpr auto all = std::tuple{online, aircraft, alt, speed, climb, heading, turnRate, qneOffset};
} // namespace tracking

// Type 4: the flags, then the position if any, then the weather.
namespace service {
inline constexpr Field gateway{"gateway", "", &fanet::Service::gateway};
inline constexpr Field remoteConfig{"remote_config", "", &fanet::Service::remote_config};
inline constexpr auto flags = std::tuple{gateway, remoteConfig};
inline constexpr auto weather = std::tuple{
    Field{"temp_c", "degrees Celsius", &fanet::Service::temp_c},
    Field{"wind_heading_deg", "degrees, where the wind comes from", &fanet::Service::wind_heading_deg},
    Field{"wind_speed_kmh", "km/h", &fanet::Service::wind_speed_kmh},
    Field{"wind_gust_kmh", "km/h", &fanet::Service::wind_gust_kmh},
    Field{"humidity_pct", "%", &fanet::Service::humidity_pct},
    Field{"pressure_hpa", "hPa", &fanet::Service::pressure_hpa},
    Field{"battery_pct", "%", &fanet::Service::battery_pct},
};
} // namespace service

// Type 7, after its position.
namespace ground {
inline constexpr auto all = std::tuple{
    Field{"ground", "", &fanet::GroundTracking::state, &fanet::groundStateName},
    Field{"ground_type", "", &fanet::GroundTracking::state},
    Field{"online", "", &fanet::GroundTracking::online},
};
} // namespace ground

// Type 9, after its position.
namespace thermal {
inline constexpr auto all = std::tuple{
    Field{"confidence_pct", "%", &fanet::Thermal::confidence_pct},
    Field{"alt_m", "m", &fanet::Thermal::alt_m},
    Field{"climb_ms", "m/s", &fanet::Thermal::climb_ms},
    Field{"wind_speed_kmh", "km/h", &fanet::Thermal::wind_speed_kmh},
    Field{"wind_heading_deg", "degrees, where the wind comes from", &fanet::Thermal::wind_heading_deg},
};
} // namespace thermal

// Type 5: the landmarks' header, and each element after its position.
namespace landmarks {
inline constexpr auto header = std::tuple{
    Field{"ttl_min", "min", &fanet::Landmarks::ttl_min},
    Field{"subtype", "", &fanet::Landmarks::subtype},
    Field{"layer", "", &fanet::Landmarks::layer},
    Field{"wind_sectors", "", &fanet::Landmarks::wind_sectors},
};
inline constexpr auto element = std::tuple{
    Field{"radius_m", "m", &fanet::LandmarkElement::radius_m},
    Field{"alt_m", "m", &fanet::LandmarkElement::alt_m},
    Field{"alt_top_m", "m", &fanet::LandmarkElement::alt_top_m},
};
} // namespace landmarks

// Types 8 and 10: what is a plain number; the build date, the ICAO address
// and the address a signal strength is of are written by hand.
namespace hwinfo {
inline constexpr Field legacyDevice{"device", "", &fanet::HwInfoLegacy::device};
inline constexpr Field legacyUptime{"uptime_s", "s", &fanet::HwInfoLegacy::uptime_s};
inline constexpr Field pingPong{"ping_pong", "", &fanet::HwInfo::ping_pong};
inline constexpr Field device{"device", "", &fanet::HwInfo::device};
inline constexpr auto link = std::tuple{
    Field{"uptime_min", "min", &fanet::HwInfo::uptime_min},
    Field{"rssi_dbm", "dBm", &fanet::HwInfo::rssi_dbm},
};
} // namespace hwinfo

} // namespace tarvo::journal::fields
