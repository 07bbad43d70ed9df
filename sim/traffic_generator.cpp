/*
 * Produces the deterministic line stream of a simulated receiver. next takes lines from a queue,
 * and when the queue is empty it simulates one more second. In that second the wind is updated and
 * each pilot's flight model steps, which may add tracking, ground tracking, name or
 * landing-message frames. A weather station adds its reports, and the second's lines are shuffled.
 * All randomness is drawn from one seeded source in a fixed order, so a seed always gives the same
 * bytes. With noise, addFrame may put a damaged copy before a frame.
 */
#include "sim/traffic_generator.h"

#include <cmath>
#include <numbers>
#include <utility>

#include "sim/line_noise.h"

namespace tarvo::sim {
namespace {

// The constructor makes one pilot from each profile, in array order.
struct PilotProfile {
    AircraftType type;
    std::uint8_t manufacturer;
    const char* name;
};

// FANET manufacturer codes of common devices: 0x01 Skytraxx, 0x07 SoftRF,
// 0x08 GXAirCom, 0x11 FANET+, 0xE0 OGN tracker, 0xFB ground stations.
constexpr PilotProfile profiles[] = {
    {AircraftType::Paraglider, 0x01, "Anna Berger"},
    {AircraftType::Paraglider, 0x08, "Luca Rossi"},
    {AircraftType::Paraglider, 0x11, "Jules Martin"},
    {AircraftType::Hangglider, 0x01, "Marc Dubois"},
    {AircraftType::Glider, 0x07, "Sophie Keller D-KXSK"},
    {AircraftType::Balloon, 0xE0, "Montgolfiere Annecy"},
    {AircraftType::PoweredAircraft, 0x07, "F-JKRE"},
    {AircraftType::Helicopter, 0xE0, "Secours 74"},
};

constexpr const char* messages[] = {
    "Thermal 3 m/s over the Dents de Lanfon",
    "Going on glide to Talloires",
    "Cloudbase 2800 m here",
    "Strong wind at the Tournette, careful",
    "Retrieve at Doussard in 20 min?",
    "Nice climb on the Forclaz ridge",
    "Heading back to take-off",
};

constexpr const char* landingMessage = "Landing at the field";
constexpr const char* versionLine = "#DGV TarvoSim FANET receiver 1.4.2 868.2MHz\n";

} // namespace

TrafficGenerator::TrafficGenerator(std::uint64_t seed, bool noise) : random_(seed), noise_(noise)
{
    for (const PilotProfile& profile : profiles) {
        FrameFields fields;
        fields.manufacturer = profile.manufacturer;
        fields.deviceId = static_cast<std::uint16_t>(1 + random_.below(0xFFFE));
        Pilot pilot{FlightModel(site_, profile.type, random_), fields, profile.name,
                    static_cast<int>(random_.below(6))};
        pilots_.push_back(std::move(pilot));
    }
    station_.manufacturer = 0xFB;
    station_.deviceId = static_cast<std::uint16_t>(1 + random_.below(0xFFFE));
}

TrafficLine TrafficGenerator::next()
{
    // Loops because a simulated second may add no lines at all.
    while (pending_.empty())
        simulateSecond();
    TrafficLine line = std::move(pending_.front());
    pending_.pop_front();
    return line;
}

void TrafficGenerator::add(std::string bytes, bool frame)
{
    pending_.push_back({std::move(bytes), frame});
}

void TrafficGenerator::addFrame(const FrameFields& fields, std::uint8_t type,
                                const std::vector<std::uint8_t>& payload)
{
    FrameFields typed = fields;
    typed.frameType = type;
    std::string line = encodeFrameLine(typed, payload);
    // With noise, on average one frame in five is preceded by a damaged copy. The copy also counts
    // as a frame, and the intact line still follows.
    if (noise_ && random_.chance(0.2)) add(damagedLine(line, random_), true);
    add(std::move(line), true);
}

void TrafficGenerator::addWeather()
{
    // A fair summer afternoon at the take-off: south-westerly breeze, slowly
    // drifting values.
    const double t = static_cast<double>(second_);
    WeatherReading reading;
    reading.latitude = site_.latitude + 0.0004;
    reading.longitude = site_.longitude - 0.0006;
    reading.temperatureCelsius = 17.0 + 1.5 * std::sin(t / 900.0) + random_.between(-0.3, 0.3);
    // m/s to km/h: 3.33 m/s east and 0 north gives 12 km/h.
    const double windSpeed = std::hypot(wind_.east, wind_.north) * 3.6;
    const double towards = std::atan2(wind_.east, wind_.north) * 180.0 / std::numbers::pi;
    // atan2(east, north) is the bearing the wind blows towards, clockwise from north. Adding 180
    // gives where it comes from, and the extra 360 keeps fmod's argument positive. Example: a wind
    // towards the east gives 90, then 270.
    reading.windHeadingDegrees = std::fmod(towards + 180.0 + 360.0, 360.0);
    reading.windKmh = windSpeed + random_.between(-1.5, 1.5);
    reading.gustsKmh = reading.windKmh + random_.between(3.0, 12.0);
    reading.humidityPercent = 52.0 + 6.0 * std::cos(t / 700.0) + random_.between(-1.0, 1.0);
    // Falls 1 hPa per simulated hour from 1016.4.
    reading.pressureHpa = 1016.4 - t / 3600.0 + random_.between(-0.05, 0.05);
    addFrame(station_, frameTypeService, encodeService(reading));
}

void TrafficGenerator::simulateSecond()
{
    // The wind veers and varies slowly around 12 km/h from the west-south-west.
    const double t = static_cast<double>(second_);
    // The direction swings over 230..270 degrees and the speed over 8..16 km/h, converted to
    // radians and m/s.
    const double from = (250.0 + 20.0 * std::sin(t / 600.0)) * std::numbers::pi / 180.0;
    const double speed = (12.0 + 4.0 * std::sin(t / 250.0)) / 3.6;
    // The velocity points away from `from`, so both components are negated. For example, from 270
    // degrees (west), sin is -1, giving +speed east and 0 north.
    wind_ = {-speed * std::sin(from), -speed * std::cos(from)};

    // A status line every 120 s from second 0. It is added before `first`, so the shuffle leaves
    // it ahead of the second's frames.
    if (second_ % 120 == 0) add(versionLine, false);

    // Where this second's lines begin; only the lines from here on are shuffled.
    const std::size_t first = pending_.size();
    for (std::size_t i = 0; i < pilots_.size(); ++i) {
        Pilot& pilot = pilots_[i];
        if (pilot.flight.step(wind_, random_))
            addFrame(pilot.fields, frameTypeMessage, encodeMessage(landingMessage));
        if (pilot.flight.landed()) {
            // Adding the pilot's index spreads landed pilots over different seconds of each ten.
            if ((second_ + i) % 10 == 0) {
                const LocalPoint p = pilot.flight.position();
                addFrame(
                    pilot.fields, frameTypeGroundTracking,
                    encodeGroundTracking(latitudeOf(site_, p), longitudeOf(site_, p), groundStateLandedWell));
            }
        } else if (random_.chance(0.85)) {
            addFrame(pilot.fields, frameTypeTracking, encodeTracking(pilot.flight.fix()));
        }
        // The starting count of 0..5 puts the first name within the first five seconds. After that
        // the name goes out every 40 to 90 seconds.
        if (--pilot.secondsToName <= 0) {
            addFrame(pilot.fields, frameTypeName, encodeName(pilot.name));
            pilot.secondsToName = static_cast<int>(random_.between(40, 90));
        }
    }
    // About one message per 90 seconds, from a pilot picked at random.
    if (random_.chance(1.0 / 90.0)) {
        const Pilot& pilot = pilots_[random_.below(pilots_.size())];
        addFrame(pilot.fields, frameTypeMessage, encodeMessage(messages[random_.below(std::size(messages))]));
    }
    if (second_ % 10 == 3) addWeather();
    if (second_ % 60 == 3) addFrame(station_, frameTypeName, encodeName("Forclaz Meteo"));

    // Radio frames do not arrive in a fixed order.
    for (std::size_t i = pending_.size(); i > first + 1; --i)
        std::swap(pending_[i - 1], pending_[first + random_.below(i - first)]);
    ++second_;
}

} // namespace tarvo::sim
