#include "sim/station_traffic.h"

#include <algorithm>

#include "fanet/encode.h"
#include "sim/stable_math.h"

namespace tarvo::sim {
namespace {

const LocalPoint landingField{-2000, -4200};
const LocalPoint gatewayPlace{-3300, -900};

// Lake-side landmarks, in metres east and north of take-off.
fanet::LandmarkReport landmarkNumber(std::size_t n, const Site& site)
{
    const auto at = [&site](double east, double north, double radius = 0, double altitude = 0) {
        const LocalPoint p{east, north};
        return fanet::LandmarkPoint{latitudeOf(site, p), longitudeOf(site, p), radius, altitude};
    };
    fanet::LandmarkReport landmark;
    switch (n % 5) {
    case 0:
        landmark.subtype = fanet::landmark::kText;
        landmark.layer = fanet::landmark::kLayerInfo;
        landmark.points = {at(0, 0)};
        landmark.text = "Take-off Forclaz";
        break;
    case 1:
        // A nature reserve at the south end of the lake: do not land there.
        landmark.subtype = fanet::landmark::kAreaFilled;
        landmark.layer = fanet::landmark::kLayerKeepOut;
        landmark.ttlMinutes = 120;
        landmark.points = {at(-2900, -1500), at(-2300, -1300), at(-2100, -2200), at(-2800, -2500)};
        break;
    case 2:
        // The landing field, to be used with wind from the north-west to the
        // south-west.
        landmark.subtype = fanet::landmark::kCircleFilled;
        landmark.layer = fanet::landmark::kLayerTouchDown;
        landmark.windSectors = 0xE0;
        landmark.points = {at(landingField.east, landingField.north, 150)};
        break;
    case 3:
        // The hospital's helicopter zone in the valley, from the ground up.
        landmark.subtype = fanet::landmark::kCylinder3d;
        landmark.layer = fanet::landmark::kLayerWarning;
        landmark.ttlMinutes = 240;
        landmark.points = {at(-4200, 2500, 800)};
        landmark.bottomMetres = 0;
        landmark.topMetres = 1500;
        break;
    default:
        // A cable across the valley, with the height of its ends.
        landmark.subtype = fanet::landmark::kLine3d;
        landmark.layer = fanet::landmark::kLayerWarning;
        landmark.ttlMinutes = 480;
        landmark.points = {at(-1200, -2600, 0, 800), at(-3400, -3100, 0, 525)};
        break;
    }
    return landmark;
}

} // namespace

StationTraffic::StationTraffic(Random& random)
{
    weather_.src = {0xFB, randomDeviceId(random)};
    windStation_.src = {0x01, randomDeviceId(random)};
    gateway_.src = {0xFB, randomDeviceId(random)};
    uptimeAtStart_ = random.between(3600, 100000);
}

void StationTraffic::weatherReport(const SecondContext& context)
{
    // A fair summer afternoon at the take-off: slowly drifting values.
    const double t = static_cast<double>(context.second);
    Random& random = context.random;
    fanet::WeatherReading reading;
    reading.latitude = context.site.latitude + 0.0004;
    reading.longitude = context.site.longitude - 0.0006;
    reading.temperatureCelsius = 17.0 + 1.5 * stableSin(t / 900.0) + random.between(-0.3, 0.3);
    reading.windHeadingDegrees = windFromDegrees(context.wind);
    reading.windKmh = windKmh(context.wind) + random.between(-1.5, 1.5);
    reading.gustsKmh = reading.windKmh + random.between(3.0, 12.0);
    reading.humidityPercent = 52.0 + 6.0 * stableCos(t / 700.0) + random.between(-1.0, 1.0);
    reading.pressureHpa = context.qnhHpa + random.between(-0.05, 0.05);
    context.emit(weather_, fanet::frame_type::kService, fanet::encodeService(reading));
}

void StationTraffic::windStationReport(const SecondContext& context)
{
    // Down at the landing field: warmer, less wind; the battery charges in
    // the afternoon sun.
    const double t = static_cast<double>(context.second);
    Random& random = context.random;
    fanet::ServiceReport report;
    report.latitude = latitudeOf(context.site, landingField);
    report.longitude = longitudeOf(context.site, landingField);
    report.temperatureCelsius = 24.0 + 1.0 * stableSin(t / 1100.0) + random.between(-0.3, 0.3);
    report.windHeadingDegrees = windFromDegrees(context.wind) + random.between(-20, 20);
    report.windKmh = windKmh(context.wind) * 0.6 + random.between(-1.0, 1.0);
    report.gustsKmh = *report.windKmh + random.between(2.0, 8.0);
    report.chargePercent = std::min(100.0, 70.0 + t / 360.0);
    context.emit(windStation_, fanet::frame_type::kService, fanet::encodeService(report));
}

void StationTraffic::gatewayWeather(const SecondContext& context)
{
    fanet::ServiceReport report;
    report.gateway = true;
    report.extendedHeader = 0x00;
    report.latitude = latitudeOf(context.site, gatewayPlace);
    report.longitude = longitudeOf(context.site, gatewayPlace);
    report.temperatureCelsius = 25.5 + context.random.between(-0.5, 0.5);
    report.pressureHpa = context.qnhHpa + context.random.between(-0.1, 0.1);
    context.emit(gateway_, fanet::frame_type::kService, fanet::encodeService(report));
}

void StationTraffic::signalReport(const SecondContext& context, std::span<const HeardAircraft> heard)
{
    if (heard.empty()) return;
    // The gateway answers a ping of one aircraft with the strength it heard
    // it at: weaker with distance.
    const HeardAircraft& aircraft = heard[context.random.index(heard.size())];
    const double km = stableHypot(aircraft.position.east - gatewayPlace.east,
                                  aircraft.position.north - gatewayPlace.north) /
                      1000.0;
    fanet::HwInfoReport info;
    info.rssiDbm = -62.0 - 4.0 * km + context.random.between(-3, 3);
    info.rssiOf = aircraft.fields.src;
    context.emit(gateway_, fanet::frame_type::kHwInfo, fanet::encodeHwInfo(info));
}

void StationTraffic::landmark(const SecondContext& context)
{
    context.emit(gateway_, fanet::frame_type::kLandmarks,
                 fanet::encodeLandmark(landmarkNumber(nextLandmark_++, context.site)));
}

void StationTraffic::simulateSecond(const SecondContext& context, std::span<const HeardAircraft> heard)
{
    const std::uint64_t s = context.second;
    if (s % 10 == 3) weatherReport(context);
    if (s % 60 == 3) context.emit(weather_, fanet::frame_type::kName, fanet::encodeName("Forclaz Meteo"));
    if (s % 600 == 33) {
        fanet::HwInfoReport info;
        info.deviceType = 0x01;
        info.build = {2024, 3, 7, false};
        info.uptimeMinutes = static_cast<double>(s) / 60.0 + 4000.0;
        context.emit(weather_, fanet::frame_type::kHwInfo, fanet::encodeHwInfo(info));
    }

    if (s % 40 == 17) windStationReport(context);
    if (s % 240 == 57)
        context.emit(windStation_, fanet::frame_type::kName, fanet::encodeName("Doussard Atterro"));
    if (s % 600 == 137) {
        fanet::HwInfoLegacyReport info;
        info.deviceType = 0x01;
        info.build = {2021, 6, 22, false};
        info.uptimeSeconds = uptimeAtStart_ + static_cast<double>(s);
        context.emit(windStation_, fanet::frame_type::kHwInfoLegacy, fanet::encodeHwInfoLegacy(info));
    }

    if (s % 60 == 41) {
        fanet::ServiceReport advert;
        advert.gateway = true;
        advert.remoteConfiguration = true;
        context.emit(gateway_, fanet::frame_type::kService, fanet::encodeService(advert));
    }
    if (s % 300 == 101) gatewayWeather(context);
    if (s % 120 == 55) signalReport(context, heard);
    if (s % 45 == 22) landmark(context);
    if (s % 240 == 199)
        context.emit(gateway_, fanet::frame_type::kName, fanet::encodeName("Lathuile Gateway"));
}

} // namespace tarvo::sim
