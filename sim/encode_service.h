#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace tarvo::sim {

// A service frame (type 4) of a ground station, weather station or gateway:
//   [header] ([extended header]) ([lat0][lat1][lat2] [lon0][lon1][lon2])
//   ([temp]) ([wind heading][wind][gusts]) ([humidity]) ([pressure lo][hi])
//   ([charge])
//   header: bit 7 internet gateway, 6 temperature, 5 wind, 4 humidity,
//   3 pressure, 2 remote configuration, 1 state of charge, 0 extended header
//   temp: 0.5 degrees Celsius, two's complement; wind heading: where the wind
//   comes from, 360/256 degrees; wind and gusts: 0.2 km/h, bit 7 meaning the
//   other seven bits count five times; humidity: 0.4 %; pressure: 0.1 hPa
//   above 430 hPa; charge: low 4 bits, 0..15 for 0..100 %
// The header follows from which values are present. The position is written
// whenever a value follows it, or when given; a frame that only advertises
// the gateway or remote configuration may go without.
struct ServiceReport {
    bool gateway = false;
    bool remoteConfiguration = false;
    std::optional<std::uint8_t> extendedHeader;
    std::optional<double> latitude; // with longitude: the position
    std::optional<double> longitude;
    std::optional<double> temperatureCelsius; // -64 .. 63.5
    // Wind: heading, speed and gusts go together; present when windKmh is.
    double windHeadingDegrees = 0;
    std::optional<double> windKmh;         // 0 .. 127
    double gustsKmh = 0;                   // 0 .. 127
    std::optional<double> humidityPercent; // 0 .. 102
    std::optional<double> pressureHpa;     // 430 .. 6983.5
    std::optional<double> chargePercent;   // 0 .. 100
};
std::vector<std::uint8_t> encodeService(const ServiceReport& report);

// The full weather report of a weather station, header 0x78 (temperature,
// wind, humidity and pressure), 14 bytes.
inline constexpr std::uint8_t serviceHeaderWeather = 0x78;
struct WeatherReading {
    double latitude = 0;
    double longitude = 0;
    double temperatureCelsius = 0; // -64 .. 63.5
    double windHeadingDegrees = 0; // where the wind blows from
    double windKmh = 0;            // 0 .. 127
    double gustsKmh = 0;           // 0 .. 127
    double humidityPercent = 0;    // 0 .. 102
    double pressureHpa = 1013.25;  // 430 .. 6983.5
};
std::vector<std::uint8_t> encodeService(const WeatherReading& reading);

// Wind or gust speed as one byte of 0.2 km/h steps, switching to the x5
// scale above 25.4 km/h.
std::uint8_t windByte(double kmh);

} // namespace tarvo::sim
