/*
 * Generates the frames of three fixed stations around the site on a timetable of seconds: a
 * weather station, a wind station at the landing field, and a gateway. simulateSecond matches the
 * second number against each stream's period and offset, then calls helpers. The helpers build
 * physical values from the context's wind, QNH and random source, encode them, and pass each
 * payload to context.emit with that station's header fields. Device ids and a start uptime are
 * drawn once at construction. nextLandmark_ is the only state that changes afterwards, cycling
 * through five landmarks.
 */
#include "sim/station_traffic.h"

#include <algorithm>

#include "sim/encode_hardware_info.h"
#include "sim/encode_landmarks.h"
#include "sim/encode_service.h"
#include "sim/stable_math.h"

namespace tarvo::sim {
namespace {

// In metres east and north of take-off. The landing field is also the wind station's position and
// the touch-down circle's centre.
const LocalPoint landingField{-2000, -4200};
const LocalPoint gatewayPlace{-3300, -900};

// Lake-side landmarks, in metres east and north of take-off.
Landmark landmarkNumber(std::size_t n, const Site& site)
{
    // Turns a local offset into a landmark point; radius and altitude default to 0 for points that
    // use neither.
    const auto at = [&site](double east, double north, double radius = 0, double altitude = 0) {
        const LocalPoint p{east, north};
        return LandmarkPoint{latitudeOf(site, p), longitudeOf(site, p), radius, altitude};
    };
    Landmark landmark;
    // The caller counts n upward, so the five landmarks are sent in turn and repeat every five
    // calls.
    switch (n % 5) {
    case 0:
        landmark.subtype = landmarkText;
        landmark.layer = landmarkLayerInfo;
        landmark.points = {at(0, 0)};
        landmark.text = "Take-off Forclaz";
        break;
    case 1:
        // A nature reserve at the south end of the lake: do not land there.
        landmark.subtype = landmarkAreaFilled;
        landmark.layer = landmarkLayerKeepOut;
        landmark.ttlMinutes = 120;
        landmark.points = {at(-2900, -1500), at(-2300, -1300), at(-2100, -2200), at(-2800, -2500)};
        break;
    case 2:
        // The landing field, to be used with wind from the north-west to the
        // south-west.
        landmark.subtype = landmarkCircleFilled;
        landmark.layer = landmarkLayerTouchDown;
        landmark.windSectors = 0xE0;
        landmark.points = {at(landingField.east, landingField.north, 150)};
        break;
    case 3:
        // The hospital's helicopter zone in the valley, from the ground up.
        landmark.subtype = landmarkCylinder3d;
        landmark.layer = landmarkLayerWarning;
        landmark.ttlMinutes = 240;
        landmark.points = {at(-4200, 2500, 800)};
        landmark.bottomMetres = 0;
        landmark.topMetres = 1500;
        break;
    default:
        // A cable across the valley, with the height of its ends.
        landmark.subtype = landmarkLine3d;
        landmark.layer = landmarkLayerWarning;
        landmark.ttlMinutes = 480;
        landmark.points = {at(-1200, -2600, 0, 800), at(-3400, -3100, 0, 525)};
        break;
    }
    return landmark;
}

} // namespace

StationTraffic::StationTraffic(Random& random)
{
    // All three ids come from the one random source, so the order of these draws decides which ids
    // a given seed yields.
    weather_.manufacturer = 0xFB;
    weather_.deviceId = randomDeviceId(random);
    windStation_.manufacturer = 0x01;
    windStation_.deviceId = randomDeviceId(random);
    gateway_.manufacturer = 0xFB;
    gateway_.deviceId = randomDeviceId(random);
    // Base for the legacy hardware info, which counts uptime in seconds from here.
    uptimeAtStart_ = random.between(3600, 100000);
}

void StationTraffic::weatherReport(const SecondContext& context)
{
    // A fair summer afternoon at the take-off: slowly drifting values.
    const double t = static_cast<double>(context.second);
    Random& random = context.random;
    WeatherReading reading;
    reading.latitude = context.site.latitude + 0.0004;
    reading.longitude = context.site.longitude - 0.0006;
    // Drifts by up to 1.5 degrees with a period of 2π·900 s (about 94 minutes), plus up to 0.3
    // degrees of noise.
    reading.temperatureCelsius = 17.0 + 1.5 * stableSin(t / 900.0) + random.between(-0.3, 0.3);
    reading.windHeadingDegrees = windFromDegrees(context.wind);
    reading.windKmh = windKmh(context.wind) + random.between(-1.5, 1.5);
    reading.gustsKmh = reading.windKmh + random.between(3.0, 12.0);
    reading.humidityPercent = 52.0 + 6.0 * stableCos(t / 700.0) + random.between(-1.0, 1.0);
    // Stays within 0.05 hPa of the context's QNH.
    reading.pressureHpa = context.qnhHpa + random.between(-0.05, 0.05);
    context.emit(weather_, frameTypeService, encodeService(reading));
}

void StationTraffic::windStationReport(const SecondContext& context)
{
    // Down at the landing field: warmer, less wind; the battery charges in
    // the afternoon sun.
    const double t = static_cast<double>(context.second);
    Random& random = context.random;
    ServiceReport report;
    report.latitude = latitudeOf(context.site, landingField);
    report.longitude = longitudeOf(context.site, landingField);
    report.temperatureCelsius = 24.0 + 1.0 * stableSin(t / 1100.0) + random.between(-0.3, 0.3);
    // Jittered by up to 20 degrees around the direction the wind comes from.
    report.windHeadingDegrees = windFromDegrees(context.wind) + random.between(-20, 20);
    report.windKmh = windKmh(context.wind) * 0.6 + random.between(-1.0, 1.0);
    // windKmh was set on the line before, so it holds a value. Gusts are always 2 to 8 km/h above
    // it.
    report.gustsKmh = *report.windKmh + random.between(2.0, 8.0);
    // Rises one point every 360 s from 70 % and holds at 100 % from second 10800 on.
    report.chargePercent = std::min(100.0, 70.0 + t / 360.0);
    context.emit(windStation_, frameTypeService, encodeService(report));
}

void StationTraffic::gatewayWeather(const SecondContext& context)
{
    ServiceReport report;
    report.gateway = true;
    // Present but zero: its presence sets header bit 0 and adds the byte.
    report.extendedHeader = 0x00;
    report.latitude = latitudeOf(context.site, gatewayPlace);
    report.longitude = longitudeOf(context.site, gatewayPlace);
    report.temperatureCelsius = 25.5 + context.random.between(-0.5, 0.5);
    report.pressureHpa = context.qnhHpa + context.random.between(-0.1, 0.1);
    context.emit(gateway_, frameTypeService, encodeService(report));
}

void StationTraffic::signalReport(const SecondContext& context, std::span<const HeardAircraft> heard)
{
    // With no heard aircraft, nothing is sent.
    if (heard.empty()) return;
    // The gateway answers a ping of one aircraft with the strength it heard
    // it at: weaker with distance.
    const HeardAircraft& aircraft = heard[context.random.below(heard.size())];
    // Distance from the gateway in km. For example, 5 km gives -62 - 20 = -82 dBm before up to 3
    // dB of noise.
    const double km = stableHypot(aircraft.position.east - gatewayPlace.east,
                                  aircraft.position.north - gatewayPlace.north) /
                      1000.0;
    HardwareInfo info;
    info.rssiDbm = -62.0 - 4.0 * km + context.random.between(-3, 3);
    info.rssiManufacturer = aircraft.fields.manufacturer;
    info.rssiDevice = aircraft.fields.deviceId;
    context.emit(gateway_, frameTypeHardwareInfo, encodeHardwareInfo(info));
}

void StationTraffic::landmark(const SecondContext& context)
{
    // Post-increment, so the first call sends landmark 0.
    context.emit(gateway_, frameTypeLandmarks, encodeLandmark(landmarkNumber(nextLandmark_++, context.site)));
}

void StationTraffic::simulateSecond(const SecondContext& context, std::span<const HeardAircraft> heard)
{
    // Each stream fires when the second matches its offset within its period. The checks are
    // independent, so several frames can share a second: at second 3, both the 10 s weather report
    // and the 60 s name go out.
    const std::uint64_t s = context.second;
    if (s % 10 == 3) weatherReport(context);
    if (s % 60 == 3) context.emit(weather_, frameTypeName, encodeName("Forclaz Meteo"));
    if (s % 600 == 33) {
        HardwareInfo info;
        info.deviceType = 0x01;
        info.build = {2024, 3, 7, false};
        // Grows with the session from a base of 4000 minutes.
        info.uptimeMinutes = static_cast<double>(s) / 60.0 + 4000.0;
        context.emit(weather_, frameTypeHardwareInfo, encodeHardwareInfo(info));
    }

    if (s % 40 == 17) windStationReport(context);
    if (s % 240 == 57) context.emit(windStation_, frameTypeName, encodeName("Doussard Atterro"));
    if (s % 600 == 137) {
        LegacyHardwareInfo info;
        info.deviceType = 0x01;
        info.build = {2021, 6, 22, false};
        info.uptimeSeconds = uptimeAtStart_ + static_cast<double>(s);
        context.emit(windStation_, frameTypeHardwareInfoLegacy, encodeHardwareInfoLegacy(info));
    }

    // Once a minute the gateway sends a service frame with only the gateway and
    // remote-configuration flags. Such a frame needs no position.
    if (s % 60 == 41) {
        ServiceReport advert;
        advert.gateway = true;
        advert.remoteConfiguration = true;
        context.emit(gateway_, frameTypeService, encodeService(advert));
    }
    if (s % 300 == 101) gatewayWeather(context);
    // A signal report is attempted every 120 s. It is skipped when nobody was heard.
    if (s % 120 == 55) signalReport(context, heard);
    if (s % 45 == 22) landmark(context);
    if (s % 240 == 199) context.emit(gateway_, frameTypeName, encodeName("Lathuile Gateway"));
}

} // namespace tarvo::sim
