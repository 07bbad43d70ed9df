// Type 4, service; the layout is drawn in decode_service.cpp.
#include "fanet/encode.h"
#include "fanet/encode_fields.h"

namespace tarvo::fanet {

std::vector<std::uint8_t> encodeService(const ServiceReport& report)
{
    using namespace service_bit;
    // Any measurement forces a position to be written, with a missing coordinate written as 0.
    const bool data = report.temperatureCelsius || report.windKmh || report.humidityPercent ||
                      report.pressureHpa || report.chargePercent;
    const bool position = data || (report.latitude && report.longitude);
    const int header = (report.gateway ? kGateway : 0) | (report.temperatureCelsius ? kTemperature : 0) |
                       (report.windKmh ? kWind : 0) | (report.humidityPercent ? kHumidity : 0) |
                       (report.pressureHpa ? kPressure : 0) |
                       (report.remoteConfiguration ? kRemoteConfig : 0) |
                       (report.chargePercent ? kCharge : 0) | (report.extendedHeader ? kExtended : 0);

    std::vector<std::uint8_t> payload;
    payload.reserve(17);
    payload.push_back(field::lowByte(header));
    if (report.extendedHeader) payload.push_back(*report.extendedHeader);
    if (position) field::appendPosition(payload, report.latitude.value_or(0), report.longitude.value_or(0));
    if (report.temperatureCelsius)
        payload.push_back(field::lowByte(field::roundClamped(*report.temperatureCelsius * 2.0, -128, 127)));
    // Heading, wind and gusts are written together; gustsKmh and windHeadingDegrees count only
    // when windKmh is set.
    if (report.windKmh) {
        payload.push_back(field::headingByte(report.windHeadingDegrees));
        payload.push_back(field::windByte(*report.windKmh));
        payload.push_back(field::windByte(report.gustsKmh));
    }
    if (report.humidityPercent)
        payload.push_back(field::lowByte(field::roundClamped(*report.humidityPercent / 0.4, 0, 255)));
    if (report.pressureHpa)
        field::appendUint16(payload,
                            field::roundClamped((*report.pressureHpa - kPressureOffsetHpa) * 10.0, 0, 65535));
    if (report.chargePercent)
        payload.push_back(field::lowByte(field::roundClamped(*report.chargePercent * 15.0 / 100.0, 0, 15)));
    return payload;
}

std::vector<std::uint8_t> encodeService(const WeatherReading& reading)
{
    // Setting the position and all four measurements gives the header kServiceHeaderWeather and 1
    // + 6 + 1 + 3 + 1 + 2 = 14 bytes; charge, gateway and remote configuration stay absent.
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

} // namespace tarvo::fanet
