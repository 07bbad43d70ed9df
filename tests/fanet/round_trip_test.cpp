/*
 * Runs each encoder's output through encodeFrameLine and decodeLine, then checks that every field
 * comes back within the precision its encoding allows. Values gives repeatable pseudo-random
 * inputs from a fixed seed. decodedAs builds a line, strips its newline, decodes it and unpacks
 * the expected body alternative. stepAt gives the step of fields that switch to a coarser unit
 * above a limit. Tolerances are usually half a step plus a small epsilon for floating-point error,
 * or one whole step where a position is only bounded.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "fanet/encode.h"
#include "fanet/encode_fields.h"
#include "fanet/record.h"

// Every encoder against the protocol-accurate decoder: what goes in comes
// back, to the precision of its field.
namespace tarvo::fanet {
namespace {

// Uniform values from a fixed seed.
struct Values {
    // The fixed seed makes every run draw the same sequence, so a failing case repeats with the
    // same input.
    std::mt19937_64 engine{11};
    double between(double low, double high)
    {
        // A new distribution is built on each call, but it draws from the shared engine. The
        // result lies in [low, high).
        return std::uniform_real_distribution<double>(low, high)(engine);
    }
    // Reduces a 64-bit draw modulo n into 0 to n-1, so n must not be zero.
    std::uint64_t below(std::uint64_t n) { return engine() % n; }
    // Returns true with probability p, because a uniform draw in [0, 1) falls below p that often.
    bool chance(double p) { return between(0, 1) < p; }
};

// The size of one encoded latitude or longitude unit in degrees. Tests allow half of it for
// rounding, or a whole one as a looser bound.
constexpr double latitudeStep = 1.0 / kLatitudeUnitsPerDegree;
constexpr double longitudeStep = 1.0 / kLongitudeUnitsPerDegree;

// Encodes `payload` as a line from 11:2B5 and decodes it; a frame of the
// expected body or a test failure.
template <typename Body> Body decodedAs(std::uint8_t type, const std::vector<std::uint8_t>& payload)
{
    // Only the source and type are set, so the remaining header fields keep their defaults.
    FrameFields fields;
    fields.src = {0x11, 0x2B5};
    fields.type = type;
    std::string line = encodeFrameLine(fields, payload);
    // encodeFrameLine ends the line with a newline, and decodeLine is given the line without it.
    line.pop_back();
    const Decoded decoded = decodeLine(line);
    const auto* frame = std::get_if<Frame>(&decoded);
    if (!frame) {
        const auto* error = std::get_if<Error>(&decoded);
        ADD_FAILURE() << line << ": " << (error ? error->detail : "not a frame");
        // Returning a default body lets the test go on after the recorded failure. The caller's
        // checks then run against default values.
        return {};
    }
    EXPECT_EQ(frame->type, type) << line;
    const Body* body = std::get_if<Body>(&frame->body);
    if (!body) {
        // index() tells which body alternative the decoder chose instead of the expected one.
        ADD_FAILURE() << line << ": decoded as body number " << frame->body.index();
        return {};
    }
    return *body;
}

// The step of a 7-bit field with a scale bit at `value` (in field units).
double stepAt(double value, double unit, double scale, double plainLimit)
{
    // Above plainLimit units the field uses its scaled unit. For speed (unit 0.5, scale 5, limit
    // 127), 70 km/h is above 63.5, so the step is 2.5 and the tolerance 1.25. At 50 km/h the step
    // is 0.5.
    return std::fabs(value) > plainLimit * unit ? unit * scale : unit;
}

// Every header field, with and without the destination a module in
// promiscuous mode adds, and payloads of any length, through a line and back.
TEST(ProtocolRoundTrip, FrameLinesInBothForms)
{
    Values random;
    for (int i = 0; i < 2000; ++i) {
        FrameFields fields;
        fields.src = {static_cast<std::uint8_t>(random.below(256)),
                      static_cast<std::uint16_t>(random.below(65536))};
        fields.broadcast = random.chance(0.5);
        // The signature is drawn across the whole 32-bit range.
        fields.signature = static_cast<std::uint32_t>(random.below(std::uint64_t{1} << 32));
        // Types whose payload may be anything: ACK, name, and the unknown ones.
        const std::uint64_t pick = random.below(247);
        // pick lies in 0..246. A pick of 0 gives type 0 and 1 gives type 2, while 2 through 246
        // give types 11 through 255. Each type whose payload is not checked can thus be drawn.
        fields.type = static_cast<std::uint8_t>(pick == 0 ? 0 : pick == 1 ? 2 : pick + 9);
        // The destination is set half the time, and the ACK flag is drawn only with it. A frame
        // without a destination therefore expects the default flag back.
        if (random.chance(0.5)) {
            fields.dest = Address{static_cast<std::uint8_t>(random.below(256)),
                                  static_cast<std::uint16_t>(random.below(65536))};
            fields.ackRequested = random.chance(0.5);
        }
        // Payload lengths run from 0 to 255, the empty payload included.
        std::vector<std::uint8_t> payload(static_cast<std::size_t>(random.below(256)));
        for (auto& b : payload)
            b = static_cast<std::uint8_t>(random.below(256));

        std::string line = encodeFrameLine(fields, payload);
        // This asserts the trailing newline that decodedAs also removes before decoding.
        ASSERT_EQ(line.back(), '\n');
        line.pop_back();
        const Decoded decoded = decodeLine(line);
        const auto* frame = std::get_if<Frame>(&decoded);
        ASSERT_NE(frame, nullptr) << line;
        EXPECT_EQ(frame->src, fields.src) << line;
        EXPECT_EQ(frame->broadcast, fields.broadcast) << line;
        EXPECT_EQ(frame->signature, fields.signature) << line;
        EXPECT_EQ(frame->type, fields.type) << line;
        // dest is an optional, so an absent destination must also decode as absent.
        EXPECT_EQ(frame->dest, fields.dest) << line;
        EXPECT_EQ(frame->ack_requested, fields.ackRequested) << line;
        ASSERT_EQ(frame->payload.size, payload.size()) << line;
        // The bytes are compared in order; the size check above guarantees equal lengths.
        EXPECT_TRUE(std::equal(payload.begin(), payload.end(), frame->payload.data())) << line;
    }
}

TEST(ProtocolRoundTrip, TrackingInEveryForm)
{
    Values random;
    for (int i = 0; i < 3000; ++i) {
        TrackingFix fix;
        fix.latitude = random.between(-89.9, 89.9);
        fix.longitude = random.between(-179.9, 179.9);
        fix.aircraftType = static_cast<AircraftType>(random.below(8));
        fix.onlineTracking = random.chance(0.5);
        // The altitude, speed and climb ranges stay within the scaled maxima shown by the tracking
        // decoder tests: 8188 m, 317.5 km/h, and 31.5 to -32 m/s.
        fix.altitudeMetres = random.between(0, 8000);
        fix.speedKmh = random.between(0, 310);
        fix.climbMetresPerSecond = random.between(-31, 31);
        fix.headingDegrees = random.between(0, 359.9);
        // Form 0 sends neither optional byte, form 1 adds the turn rate, and form 2 adds the QNE
        // offset after it.
        const int form = static_cast<int>(random.below(3));
        if (form >= 1) fix.turnRateDegreesPerSecond = random.between(-62, 62);
        if (form == 2) fix.qneOffsetMetres = random.between(-250, 250);

        const auto tracking = decodedAs<Tracking>(frame_type::kTracking, encodeTracking(fix));
        ASSERT_NEAR(tracking.position.lat_deg, fix.latitude, latitudeStep / 2 + 1e-12) << i;
        ASSERT_NEAR(tracking.position.lon_deg, fix.longitude, longitudeStep / 2 + 1e-12) << i;
        ASSERT_EQ(static_cast<int>(tracking.aircraft), static_cast<int>(fix.aircraftType));
        ASSERT_EQ(tracking.online, fix.onlineTracking);
        // Above 2047 m the altitude is sent in 4 m steps, so the half-step tolerance grows from
        // 0.5 to 2.
        ASSERT_NEAR(tracking.alt_m, fix.altitudeMetres, fix.altitudeMetres > 2047 ? 2.0 : 0.5);
        ASSERT_NEAR(tracking.speed_kmh, fix.speedKmh, stepAt(fix.speedKmh, 0.5, 5, 127) / 2 + 1e-9);
        ASSERT_NEAR(tracking.climb_ms, fix.climbMetresPerSecond,
                    stepAt(fix.climbMetresPerSecond, 0.1, 5, 63) / 2 + 1e-9);
        // remainder folds the difference into [-180, 180], so a heading near 360 that decodes near
        // 0 counts as a small error. The limit is half of the 360/256 step.
        const double headingError = std::remainder(tracking.heading_deg - fix.headingDegrees, 360.0);
        ASSERT_LE(std::fabs(headingError), 360.0 / 512 + 1e-9);
        ASSERT_EQ(tracking.turn_rate_dps.has_value(), form >= 1);
        ASSERT_EQ(tracking.qne_offset_m.has_value(), form == 2);
        if (form >= 1) {
            // Turn rate has unit 0.25 and scale 4, so above 15.75 degrees per second the step
            // becomes 1 and the tolerance 0.5.
            ASSERT_NEAR(*tracking.turn_rate_dps, *fix.turnRateDegreesPerSecond,
                        stepAt(*fix.turnRateDegreesPerSecond, 0.25, 4, 63) / 2 + 1e-9);
        }
        if (form == 2) {
            // The QNE offset is in whole metres with scale 4, so above 63 m the step becomes 4 and
            // the tolerance 2. No epsilon is added.
            ASSERT_NEAR(*tracking.qne_offset_m, *fix.qneOffsetMetres,
                        stepAt(*fix.qneOffsetMetres, 1, 4, 63) / 2);
        }
    }
}

TEST(ProtocolRoundTrip, GroundTrackingEveryState)
{
    // Each of the 16 state values is tried with both online settings.
    for (std::uint8_t state = 0; state < 16; ++state) {
        for (bool online : {false, true}) {
            const auto ground = decodedAs<GroundTracking>(
                frame_type::kGroundTracking, encodeGroundTracking(-33.5, -70.5, GroundState{state}, online));
            EXPECT_EQ(ground.state, state);
            EXPECT_EQ(ground.online, online);
            // Here a whole step is used as a plain bound rather than half a step.
            EXPECT_NEAR(ground.position.lat_deg, -33.5, latitudeStep);
            EXPECT_NEAR(ground.position.lon_deg, -70.5, longitudeStep);
        }
    }
    // The byte 0xC9 above ASCII must come back unchanged, because names are carried as raw bytes.
    EXPECT_EQ(decodedAs<Name>(frame_type::kName, encodeName("Anna \xC9")).text, "Anna \xC9");
    const auto message = decodedAs<Message>(frame_type::kMessage, encodeMessage("Help!", 0));
    EXPECT_EQ(message.subtype, 0);
    EXPECT_EQ(message.text, "Help!");
}

TEST(ProtocolRoundTrip, ServiceHeaderCombinations)
{
    // What the simulated stations send, and the vectors' combinations.
    ServiceReport weather;
    // The weather report sets every field except charge.
    weather.latitude = 45.8140;
    weather.longitude = 6.2452;
    weather.temperatureCelsius = -3.5;
    weather.windHeadingDegrees = 225;
    weather.windKmh = 12.4;
    weather.gustsKmh = 40;
    weather.humidityPercent = 82;
    weather.pressureHpa = 1013.2;

    // Dropping humidity and pressure and adding charge changes which data bits are set, and so the
    // order of the data after the position.
    ServiceReport windStation = weather;
    windStation.humidityPercent.reset();
    windStation.pressureHpa.reset();
    windStation.chargePercent = 80;

    // The gateway report has header flags only, so the decoded position must be absent.
    ServiceReport gateway;
    gateway.gateway = true;
    gateway.remoteConfiguration = true;

    ServiceReport extended;
    extended.gateway = true;
    // An explicit zero extended header must come back present with value zero, which differs from
    // absent.
    extended.extendedHeader = 0x00;
    extended.latitude = -12.25;
    extended.longitude = 130.5;
    extended.temperatureCelsius = 25.5;
    extended.pressureHpa = 1016.4;

    for (const ServiceReport& report : {weather, windStation, gateway, extended}) {
        const auto service = decodedAs<Service>(frame_type::kService, encodeService(report));
        EXPECT_EQ(service.gateway, report.gateway);
        EXPECT_EQ(service.remote_config, report.remoteConfiguration);
        EXPECT_EQ(service.extended_header, report.extendedHeader);
        // Each report sets latitude and longitude together, so the latitude alone decides whether
        // a position is expected.
        ASSERT_EQ(service.position.has_value(), report.latitude.has_value());
        if (report.latitude) {
            EXPECT_NEAR(service.position->lat_deg, *report.latitude, latitudeStep);
            EXPECT_NEAR(service.position->lon_deg, *report.longitude, longitudeStep);
        }
        ASSERT_EQ(service.temp_c.has_value(), report.temperatureCelsius.has_value());
        if (report.temperatureCelsius) {
            // Temperature goes in half degrees, so the tolerance is half a step.
            EXPECT_NEAR(*service.temp_c, *report.temperatureCelsius, 0.25);
        }
        ASSERT_EQ(service.wind_speed_kmh.has_value(), report.windKmh.has_value());
        if (report.windKmh) {
            // Heading and gust are plain fields, checked only when wind speed is set. 0.71 covers
            // half the 360/256 heading step, and 12.4 km/h lies in 0.2 steps. 40 km/h is above
            // 25.4, so the gust is scaled to 1 km/h steps and the tolerance is 0.5.
            EXPECT_NEAR(*service.wind_heading_deg, report.windHeadingDegrees, 0.71);
            EXPECT_NEAR(*service.wind_speed_kmh, *report.windKmh, 0.1);
            EXPECT_NEAR(*service.wind_gust_kmh, report.gustsKmh, 0.5);
        }
        ASSERT_EQ(service.humidity_pct.has_value(), report.humidityPercent.has_value());
        if (report.humidityPercent) {
            // Humidity goes in 0.4 percent steps, so half a step is 0.2.
            EXPECT_NEAR(*service.humidity_pct, *report.humidityPercent, 0.2);
        }
        ASSERT_EQ(service.pressure_hpa.has_value(), report.pressureHpa.has_value());
        if (report.pressureHpa) {
            // Pressure goes in tenths of a hectopascal, so half a step is 0.05.
            EXPECT_NEAR(*service.pressure_hpa, *report.pressureHpa, 0.05 + 1e-9);
        }
        ASSERT_EQ(service.battery_pct.has_value(), report.chargePercent.has_value());
        if (report.chargePercent) {
            // Charge is sent in fifteenths of 100 percent, so half a step is 100/30.
            EXPECT_NEAR(*service.battery_pct, *report.chargePercent, 100.0 / 30);
        }
    }
}

TEST(ProtocolRoundTrip, ThermalAndHardwareInfo)
{
    ThermalReport report{45.83, 6.27, 5, 2600, 2.9, 13.5, 263};
    const auto thermal = decodedAs<Thermal>(frame_type::kThermal, encodeThermal(report));
    EXPECT_NEAR(thermal.position.lat_deg, report.latitude, latitudeStep);
    EXPECT_NEAR(thermal.position.lon_deg, report.longitude, longitudeStep);
    // Confidence comes back as sevenths turned into a percentage, and 500/7 is five sevenths.
    EXPECT_NEAR(thermal.confidence_pct, 500.0 / 7, 1.0);
    // 2600 m is above 2047, so it is sent in 4 m steps. It is a multiple of 4 and returns exactly.
    EXPECT_EQ(thermal.alt_m, 2600);
    // 2.9 m/s and 13.5 km/h fall on the unscaled 0.1 and 0.5 grids, so they differ only by
    // floating-point error.
    EXPECT_NEAR(thermal.climb_ms, 2.9, 1e-9);
    EXPECT_NEAR(thermal.wind_speed_kmh, 13.5, 1e-9);
    EXPECT_NEAR(thermal.wind_heading_deg, 263, 0.71);

    HwInfoLegacyReport legacy{0x16, {2022, 9, 2, false}, 7260.0};
    const auto old = decodedAs<HwInfoLegacy>(frame_type::kHwInfoLegacy, encodeHwInfoLegacy(legacy));
    EXPECT_EQ(old.device, 0x16);
    EXPECT_EQ(old.build.year, 2022);
    EXPECT_EQ(old.build.month, 9);
    EXPECT_EQ(old.build.day, 2);
    EXPECT_FALSE(old.build.experimental);
    // 7260 s is 242 steps of 30 s and comes back exactly.
    EXPECT_EQ(old.uptime_s, 7260);
    // Without uptime the encoder leaves out those two bytes, and the decoder reports none.
    legacy.uptimeSeconds.reset();
    EXPECT_FALSE(
        decodedAs<HwInfoLegacy>(frame_type::kHwInfoLegacy, encodeHwInfoLegacy(legacy)).uptime_s.has_value());

    HwInfoReport full;
    full.deviceType = 0x04;
    full.build = {2025, 1, 30, true};
    full.icaoAddress = 0x3D2F41;
    full.uptimeMinutes = 333;
    const auto current = decodedAs<HwInfo>(frame_type::kHwInfo, encodeHwInfo(full));
    EXPECT_EQ(current.device, std::optional<std::uint8_t>(0x04));
    ASSERT_TRUE(current.build.has_value());
    EXPECT_EQ(current.build->year, 2025);
    EXPECT_EQ(current.build->month, 1);
    EXPECT_EQ(current.build->day, 30);
    EXPECT_TRUE(current.build->experimental);
    EXPECT_EQ(current.icao, std::optional<std::uint32_t>(0x3D2F41));
    EXPECT_EQ(current.uptime_min, std::optional<int>(333));
    // The full report sets no RSSI, so the RSSI bit must stay clear.
    EXPECT_FALSE(current.rssi_dbm.has_value());

    HwInfoReport signal;
    // This report sets only the extended header and the RSSI with its address, so the device bit
    // must stay clear.
    signal.extendedHeader = 0x00;
    signal.rssiDbm = -97;
    signal.rssiOf = {0xE0, 0xBEEF};
    const auto measured = decodedAs<HwInfo>(frame_type::kHwInfo, encodeHwInfo(signal));
    EXPECT_EQ(measured.extended_header, std::optional<std::uint8_t>(0x00));
    EXPECT_EQ(measured.rssi_dbm, std::optional<int>(-97));
    ASSERT_TRUE(measured.rssi_of.has_value());
    EXPECT_EQ(measured.rssi_of->manufacturer, 0xE0);
    EXPECT_EQ(measured.rssi_of->device, 0xBEEF);
    EXPECT_FALSE(measured.device.has_value());
}

TEST(ProtocolRoundTrip, LandmarksOfEveryShape)
{
    // Points a few kilometres apart, as landmarks are; the compressed ones
    // come back to 1/32767 degree.
    const std::vector<LandmarkPoint> points = {
        {45.8136, 6.2458, 150, 800}, {45.7981, 6.2011, 6400, 525}, {45.8012, 6.1970, 400, 1200}};
    const std::uint8_t subtypes[] = {landmark::kText,         landmark::kLine,       landmark::kArrow,
                                     landmark::kArea,         landmark::kAreaFilled, landmark::kCircle,
                                     landmark::kCircleFilled, landmark::kLine3d,     landmark::kArea3d,
                                     landmark::kCylinder3d};
    for (std::uint8_t subtype : subtypes) {
        LandmarkReport landmark;
        landmark.subtype = subtype;
        // Every subtype gets the same layer, TTL, points, text and altitudes. Each decoded subtype
        // must then return only the parts it encodes.
        landmark.layer = landmark::kLayerKeepOut;
        landmark.ttlMinutes = 120;
        // Wind sectors are set only for the filled circle. Every other subtype must decode with
        // none.
        landmark.windSectors =
            subtype == landmark::kCircleFilled ? std::optional<std::uint8_t>(0xE0) : std::nullopt;
        landmark.points = points;
        landmark.text = "Take-off";
        landmark.bottomMetres = -100;
        landmark.topMetres = 3000;
        const auto decoded = decodedAs<Landmarks>(frame_type::kLandmarks, encodeLandmark(landmark));
        EXPECT_EQ(decoded.subtype, subtype);
        EXPECT_EQ(decoded.layer, landmark::kLayerKeepOut);
        EXPECT_EQ(decoded.ttl_min, 120);
        EXPECT_EQ(decoded.wind_sectors, landmark.windSectors);
        // A text landmark carries one point; the other shapes carry all three.
        const std::size_t count = subtype == landmark::kText ? 1 : points.size();
        ASSERT_EQ(decoded.elements.size(), count) << int{subtype};
        for (std::size_t k = 0; k < count; ++k) {
            const auto& element = decoded.elements[k];
            const double tolerance = k == 0 ? latitudeStep : 1.0 / 32767;
            EXPECT_NEAR(element.position.lat_deg, points[k].latitude, tolerance) << int{subtype} << " " << k;
            EXPECT_NEAR(element.position.lon_deg, points[k].longitude, tolerance) << int{subtype} << " " << k;
            // The 3D area and the cylinder give each element the shape's bottom and top altitudes.
            if (subtype == landmark::kArea3d || subtype == landmark::kCylinder3d) {
                EXPECT_EQ(element.alt_m, std::optional<int>(-100));
                EXPECT_EQ(element.alt_top_m, std::optional<int>(3000));
            }
            if (subtype == landmark::kCircle || subtype == landmark::kCircleFilled ||
                subtype == landmark::kCylinder3d) {
                // Radii are compared exactly, so the chosen radii must survive encoding without
                // loss.
                EXPECT_EQ(element.radius_m, std::optional<double>(points[k].radiusMetres));
            }
            if (subtype == landmark::kLine3d) {
                // A 3D line carries its own altitude for each point.
                EXPECT_EQ(element.alt_m, std::optional<int>(points[k].altitudeMetres));
            }
        }
        if (subtype == landmark::kText) {
            EXPECT_EQ(decoded.text, "Take-off");
        }
    }
}

} // namespace
} // namespace tarvo::fanet
