/*
 * Encodes a service payload: a header byte with one bit per present field, an optional extended
 * header, a position, then weather and charge bytes in header-bit order. The weather-reading
 * overload copies its fields into a report and uses the same encoder.
 */
#include "sim/encode_service.h"

#include "sim/field_encoding.h"

namespace tarvo::sim {

std::uint8_t windByte(double kmh)
{
    // Speed is multiplied by 5, so it goes to scaledByte in 0.2 km/h units.
    return scaledByte(kmh * 5.0, false, 5);
}

std::vector<std::uint8_t> encodeService(const ServiceReport& report)
{
    const bool data = report.temperatureCelsius || report.windKmh || report.humidityPercent ||
                      report.pressureHpa || report.chargePercent;
    // A position is written when any data field is present, with 0 for a missing coordinate, or
    // when both coordinates are given. A report with only the gateway or configuration bits is
    // just the header.
    const bool position = data || (report.latitude && report.longitude);
    // The remote-configuration bit is set in the header, but no byte is appended for it.
    const int header = (report.gateway ? 0x80 : 0) | (report.temperatureCelsius ? 0x40 : 0) |
                       (report.windKmh ? 0x20 : 0) | (report.humidityPercent ? 0x10 : 0) |
                       (report.pressureHpa ? 0x08 : 0) | (report.remoteConfiguration ? 0x04 : 0) |
                       (report.chargePercent ? 0x02 : 0) | (report.extendedHeader ? 0x01 : 0);

    std::vector<std::uint8_t> payload;
    payload.reserve(17);
    payload.push_back(lowByte(header));
    if (report.extendedHeader) payload.push_back(*report.extendedHeader);
    if (position) appendPosition(payload, report.latitude.value_or(0), report.longitude.value_or(0));
    if (report.temperatureCelsius)
        payload.push_back(lowByte(roundClamped(*report.temperatureCelsius * 2.0, -128, 127)));
    if (report.windKmh) {
        // Wind takes three bytes: heading, speed and gusts. Gusts has no presence check and is
        // written whenever there is a wind speed.
        payload.push_back(headingByte(report.windHeadingDegrees));
        payload.push_back(windByte(*report.windKmh));
        payload.push_back(windByte(report.gustsKmh));
    }
    if (report.humidityPercent)
        payload.push_back(lowByte(roundClamped(*report.humidityPercent / 0.4, 0, 255)));
    if (report.pressureHpa)
        appendUint16(payload, roundClamped((*report.pressureHpa - 430.0) * 10.0, 0, 65535));
    if (report.chargePercent)
        payload.push_back(lowByte(roundClamped(*report.chargePercent * 15.0 / 100.0, 0, 15)));
    return payload;
}

// The copy leaves gateway, remote configuration, charge and extended header unset, so their header
// bits stay 0.
std::vector<std::uint8_t> encodeService(const WeatherReading& reading)
{
    ServiceReport report;
    report.latitude = reading.latitude;
    report.longitude = reading.longitude;
    report.temperatureCelsius = reading.temperatureCelsius;
    report.windHeadingDegrees = reading.windHeadingDegrees;
    report.windKmh = reading.windKmh;
    report.gustsKmh = reading.gustsKmh;
    report.humidityPercent = reading.humidityPercent;
    report.pressureHpa = reading.pressureHpa;
    return encodeService(report);
}

} // namespace tarvo::sim
