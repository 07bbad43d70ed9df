#pragma once

#include <optional>
#include <string>

#include "fanet/record.h"
#include "record/record.h"
#include "traffic/traffic_state.h"

// Decoded records built by hand, fed with the times the test chooses.
namespace tarvo::traffic::testing {

inline constexpr record::TimeMs minute = 60'000;
inline constexpr record::TimeMs t0 = 1'800'000'000'000; // 2027-01-15T08:00:00Z

inline fanet::Address addr(std::uint8_t manufacturer, std::uint16_t device)
{
    return fanet::Address{manufacturer, device};
}

inline fanet::Tracking tracking(double lat, double lon, int alt = 1500,
                                fanet::AircraftType type = fanet::AircraftType::Paraglider)
{
    fanet::Tracking t;
    t.position = {lat, lon};
    t.aircraft = type;
    t.alt_m = alt;
    t.speed_kmh = 35;
    t.climb_ms = 1.5;
    t.heading_deg = 90;
    return t;
}

inline fanet::GroundTracking ground(double lat, double lon, std::uint8_t state)
{
    fanet::GroundTracking g;
    g.position = {lat, lon};
    g.state = state;
    return g;
}

inline fanet::Name name(std::string text)
{
    return fanet::Name{std::move(text)};
}

inline fanet::Message message(std::string text, std::uint8_t subtype = 0)
{
    return fanet::Message{subtype, std::move(text)};
}

inline fanet::Thermal thermal(double lat, double lon, int alt = 1800)
{
    fanet::Thermal t;
    t.position = {lat, lon};
    t.alt_m = alt;
    t.climb_ms = 2.5;
    t.confidence_pct = 71;
    t.wind_speed_kmh = 10;
    t.wind_heading_deg = 90;
    return t;
}

inline fanet::Service weather(double lat, double lon, double temp)
{
    fanet::Service s;
    s.header = 0x7A;
    s.position = fanet::Position{lat, lon};
    s.temp_c = temp;
    s.wind_heading_deg = 225;
    s.wind_speed_kmh = 12.4;
    s.wind_gust_kmh = 40;
    s.humidity_pct = 82;
    s.pressure_hpa = 1013.2;
    return s;
}

// Gives one frame from `src` with `body`, heard at `time` (none: no time).
template <typename Body>
void feed(record::RecordConsumer& consumer, fanet::Address src, Body body, std::optional<record::TimeMs> time)
{
    fanet::Frame frame;
    frame.src = src;
    frame.broadcast = true;
    frame.body = std::move(body);
    const fanet::Decoded decoded = frame;
    consumer.consume(record::Record{"#FNF", time, decoded});
}

} // namespace tarvo::traffic::testing
