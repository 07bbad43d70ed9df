#include "sim/traffic_generator.h"

#include <algorithm>
#include <numbers>
#include <utility>

#include "sim/line_noise.h"
#include "sim/stable_math.h"

namespace tarvo::sim {
namespace {

using Tracking = DeviceHabits::Tracking;
using Hardware = DeviceHabits::Hardware;

struct PilotProfile {
    fanet::AircraftType type;
    std::uint8_t manufacturer;
    const char* name;
    DeviceHabits device;
};

constexpr PilotProfile profiles[] = {
    {fanet::AircraftType::Paraglider,
     0x01,
     "Anna Berger",
     {Tracking::Plain, true, Hardware::Current, true, 0, {2024, 4, 18}}},
    {fanet::AircraftType::Paraglider,
     0x08,
     "Luca Rossi",
     {Tracking::Plain, true, Hardware::Legacy, false, 0, {2022, 9, 2}}},
    {fanet::AircraftType::Paraglider,
     0x11,
     "Jules Martin",
     {Tracking::Plain, true, Hardware::Current, false, 0, {2025, 1, 30, true}}},
    {fanet::AircraftType::Hangglider,
     0x01,
     "Marc Dubois",
     {Tracking::TurnRate, true, Hardware::Legacy, true, 0, {2023, 5, 12}}},
    {fanet::AircraftType::Glider,
     0x07,
     "Sophie Keller D-KXSK",
     {Tracking::TurnRateAndQne, false, Hardware::Current, true, 0x3D2F41, {2024, 11, 5}}},
    {fanet::AircraftType::Balloon,
     0xE0,
     "Montgolfiere Annecy",
     {Tracking::Plain, false, Hardware::Current, true, 0, {2023, 7, 1}}},
    {fanet::AircraftType::Powered,
     0x07,
     "F-JKRE",
     {Tracking::Plain, false, Hardware::Current, false, 0x39A4C2, {2024, 2, 14}}},
    {fanet::AircraftType::Helicopter,
     0xE0,
     "Secours 74",
     {Tracking::Plain, false, Hardware::Current, true, 0x3B7716, {2022, 12, 20}}},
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

// What pilots say to one another, each to one pilot.
constexpr const char* pilotMessages[] = {
    "Where are you? I am over the Forclaz ridge",
    "Meet you at the landing field",
    "Good climb here, come over",
    "Going back to take-off, see you there",
};

constexpr const char* landingMessage = "Landing at the field";
constexpr const char* versionLine = "#DGV TarvoSim FANET receiver 1.4.2 868.2MHz\n";

} // namespace

TrafficGenerator::TrafficGenerator(std::uint64_t seed, bool noise)
    : random_(seed), noise_(noise), ground_(random_), stations_(random_),
      sink_([this](const fanet::FrameFields& fields, std::uint8_t type,
                   const std::vector<std::uint8_t>& payload) { addFrame(fields, type, payload); }),
      exchangeRandom_(seed ^ 0x7A6E5D4C3B2A1908ULL)
{
    // The first within the first three minutes, so that every demo and test sees one.
    exchange_.second = static_cast<std::uint64_t>(exchangeRandom_.between(30, 150));
    for (const PilotProfile& profile : profiles) {
        fanet::FrameFields fields;
        fields.src = {profile.manufacturer, randomDeviceId(random_)};
        const auto deviceType = static_cast<std::uint8_t>(1 + random_.below(0x20));
        Pilot pilot{FlightModel(site_, profile.type, random_),
                    fields,
                    profile.name,
                    profile.device,
                    deviceType,
                    static_cast<int>(random_.below(6)),
                    5 + random_.below(290),
                    random_.between(600, 20000)};
        pilots_.push_back(std::move(pilot));
    }
}

TrafficLine TrafficGenerator::next()
{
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

void TrafficGenerator::addFrame(const fanet::FrameFields& fields, std::uint8_t type,
                                const std::vector<std::uint8_t>& payload)
{
    fanet::FrameFields typed = fields;
    typed.type = type;
    std::string line = fanet::encodeFrameLine(typed, payload);
    if (noise_ && random_.chance(0.2)) add(damagedLine(line, random_), true);
    add(std::move(line), true);
}

void TrafficGenerator::sendHardwareInfo(const Pilot& pilot, const SecondContext& context)
{
    const DeviceHabits& device = pilot.device;
    const double uptime = pilot.uptimeAtStart + static_cast<double>(context.second);
    if (device.hardware == Hardware::Current) {
        fanet::HwInfoReport info;
        info.deviceType = pilot.deviceType;
        info.build = device.build;
        if (device.icao != 0) info.icaoAddress = device.icao;
        if (device.withUptime) info.uptimeMinutes = uptime / 60.0;
        addFrame(pilot.fields, fanet::frame_type::kHwInfo, fanet::encodeHwInfo(info));
    } else {
        fanet::HwInfoLegacyReport info;
        info.deviceType = pilot.deviceType;
        info.build = device.build;
        if (device.withUptime) info.uptimeSeconds = uptime;
        addFrame(pilot.fields, fanet::frame_type::kHwInfoLegacy, fanet::encodeHwInfoLegacy(info));
    }
}

void TrafficGenerator::pilotSecond(std::size_t index, const SecondContext& context)
{
    Pilot& pilot = pilots_[index];
    if (pilot.flight.step(wind_, random_))
        addFrame(pilot.fields, fanet::frame_type::kMessage, fanet::encodeMessage(landingMessage));
    if (pilot.flight.landed()) {
        if ((second_ + index) % 10 == 0) {
            const LocalPoint p = pilot.flight.position();
            addFrame(pilot.fields, fanet::frame_type::kGroundTracking,
                     fanet::encodeGroundTracking(latitudeOf(site_, p), longitudeOf(site_, p),
                                                 fanet::GroundState::LandedWell));
        }
    } else if (random_.chance(0.85)) {
        fanet::TrackingFix fix = pilot.flight.fix();
        // Two devices add the turn rate (one the QNE offset too) to about
        // every third fix; most fixes everywhere are the 11-byte form.
        const bool longForm = pilot.device.tracking != Tracking::Plain && random_.chance(0.3);
        if (longForm) fix.turnRateDegreesPerSecond = pilot.flight.turnRate();
        if (longForm && pilot.device.tracking == Tracking::TurnRateAndQne) {
            // Pressure altitude minus true altitude: the day's pressure, and
            // air some 10 degrees warmer than the standard atmosphere.
            fix.qneOffsetMetres = (1013.25 - context.qnhHpa) * 8.3 - 0.035 * pilot.flight.altitude();
        }
        addFrame(pilot.fields, fanet::frame_type::kTracking, fanet::encodeTracking(fix));
    }

    // Every 30 s of circling, as FANET devices do when they detect a thermal.
    const auto thermal = pilot.flight.thermal();
    if (pilot.device.reportsThermals && thermal && thermal->secondsCircling >= 30 &&
        thermal->secondsCircling % 30 == 0) {
        fanet::ThermalReport report;
        report.latitude = latitudeOf(site_, thermal->centre);
        report.longitude = longitudeOf(site_, thermal->centre);
        report.confidence = std::min(7, 2 + thermal->secondsCircling / 60);
        report.altitudeMetres = pilot.flight.altitude();
        report.climbMetresPerSecond = thermal->airClimb + random_.between(-0.3, 0.3);
        report.windKmh = windKmh(wind_) + random_.between(-2, 2);
        report.windHeadingDegrees = windFromDegrees(wind_) + random_.between(-15, 15);
        addFrame(pilot.fields, fanet::frame_type::kThermal, fanet::encodeThermal(report));
    }

    if (--pilot.secondsToName <= 0) {
        addFrame(pilot.fields, fanet::frame_type::kName, fanet::encodeName(pilot.name));
        pilot.secondsToName = static_cast<int>(random_.between(40, 90));
    }
    if (second_ % 600 == pilot.hardwareSecond) sendHardwareInfo(pilot, context);
}

void TrafficGenerator::simulateSecond()
{
    // The wind veers and varies slowly around 12 km/h from the west-south-west.
    const double t = static_cast<double>(second_);
    const double from = (250.0 + 20.0 * stableSin(t / 600.0)) * std::numbers::pi / 180.0;
    const double speed = (12.0 + 4.0 * stableSin(t / 250.0)) / 3.6;
    wind_ = {-speed * stableSin(from), -speed * stableCos(from)};
    // Sea-level pressure, falling slowly through the afternoon.
    const SecondContext context{second_, site_, wind_, 1016.4 - t / 3600.0, random_, sink_};

    if (second_ % 120 == 0) add(versionLine, false);

    const std::size_t first = pending_.size();
    std::vector<HeardAircraft> heard;
    for (std::size_t i = 0; i < pilots_.size(); ++i) {
        pilotSecond(i, context);
        if (!pilots_[i].flight.landed()) heard.push_back({pilots_[i].fields, pilots_[i].flight.position()});
    }
    if (random_.chance(1.0 / 90.0)) {
        const Pilot& pilot = pilots_[random_.index(pilots_.size())];
        addFrame(pilot.fields, fanet::frame_type::kMessage,
                 fanet::encodeMessage(messages[random_.index(std::size(messages))]));
    }
    ground_.simulateSecond(context);
    stations_.simulateSecond(context, heard);

    // Radio frames do not arrive in a fixed order.
    for (std::size_t i = pending_.size(); i > first + 1; --i)
        std::swap(pending_[i - 1], pending_[first + random_.index(i - first)]);
    exchangeSecond(first);
    ++second_;
}

void TrafficGenerator::exchangeSecond(std::size_t first)
{
    fanet::FrameFields fields;
    std::vector<std::uint8_t> payload;
    if (second_ == exchange_.second) {
        std::vector<std::size_t> flying;
        for (std::size_t i = 0; i < pilots_.size(); ++i)
            if (!pilots_[i].flight.landed()) flying.push_back(i);
        if (flying.size() < 2) {
            exchange_.second += 60; // nobody to talk to: later
            return;
        }
        const std::size_t pick = exchangeRandom_.index(flying.size());
        exchange_.from = flying[pick];
        exchange_.to = flying[(pick + 1 + exchangeRandom_.index(flying.size() - 1)) % flying.size()];
        fields = pilots_[exchange_.from].fields;
        fields.type = fanet::frame_type::kMessage;
        fields.dest = pilots_[exchange_.to].fields.src;
        fields.ackRequested = true;
        payload = fanet::encodeMessage(pilotMessages[exchangeRandom_.index(std::size(pilotMessages))]);
    } else if (second_ == exchange_.second + 1) {
        fields = pilots_[exchange_.to].fields;
        fields.type = fanet::frame_type::kAck;
        fields.dest = pilots_[exchange_.from].fields.src;
        exchange_.second += static_cast<std::uint64_t>(exchangeRandom_.between(120, 360));
    } else {
        return;
    }
    fields.broadcast = false;
    std::string line = fanet::encodeFrameLine(fields, payload);
    auto insert = [&](std::string bytes) {
        const auto at =
            static_cast<std::ptrdiff_t>(first + exchangeRandom_.below(pending_.size() - first + 1));
        pending_.insert(pending_.begin() + at, TrafficLine{std::move(bytes), true});
    };
    if (noise_ && exchangeRandom_.chance(0.2)) insert(damagedLine(line, exchangeRandom_));
    insert(std::move(line));
}

} // namespace tarvo::sim
