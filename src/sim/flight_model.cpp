/*
 * Simulates one aircraft second by second in a flat frame of metres east and north of take-off,
 * turned into degrees only when a fix is built. The constructor draws performance for the aircraft
 * type and places it already airborne; step then runs a small state machine over thermal, glide,
 * approach, landed, cruise and drift modes that moves the position and sets climb and ground
 * velocity, and afterwards derives heading and turn rate from the ground track. fix and thermal
 * only read that state, so they show the result of the last step.
 */
#include "sim/flight_model.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "sim/stable_math.h"

namespace tarvo::sim {
namespace {

// Metres per degree of latitude; longitudeOf shrinks it by the cosine of the site's latitude.
constexpr double metresPerDegree = 111320.0;
constexpr double degreesPerRadian = 180.0 / std::numbers::pi;

double distance(const LocalPoint& a, const LocalPoint& b)
{
    return stableHypot(b.east - a.east, b.north - a.north);
}

// Bearing is clockwise from north, so sin gives east and cos gives north: bearing pi/2 and range
// 1000 give a point 1000 m east of centre.
LocalPoint pointAround(const LocalPoint& centre, double minMetres, double maxMetres, Random& random)
{
    const double bearing = random.between(0, 2 * std::numbers::pi);
    const double range = random.between(minMetres, maxMetres);
    return {centre.east + range * stableSin(bearing), centre.north + range * stableCos(bearing)};
}

} // namespace

double latitudeOf(const Site& site, const LocalPoint& p)
{
    return site.latitude + p.north / metresPerDegree;
}

double longitudeOf(const Site& site, const LocalPoint& p)
{
    // Flat-earth approximation around the site: at latitude 45.8136 the cosine is about 0.697, so
    // 1000 m east is about 0.0129 degrees of longitude.
    return site.longitude + p.east / (metresPerDegree * stableCos(site.latitude / degreesPerRadian));
}

FlightModel::FlightModel(const Site& site, fanet::AircraftType type, Random& random)
    : site_(site), type_(type)
{
    switch (type_) {
    case fanet::AircraftType::Paraglider:
        speed_ = random.between(9.5, 11.0);
        sink_ = random.between(1.0, 1.3);
        turnRadius_ = random.between(30, 45);
        ceiling_ = random.between(2500, 2900);
        break;
    case fanet::AircraftType::Hangglider:
        speed_ = random.between(12.0, 14.0);
        sink_ = random.between(0.9, 1.1);
        turnRadius_ = random.between(45, 60);
        ceiling_ = random.between(2600, 3000);
        break;
    case fanet::AircraftType::Glider:
        speed_ = random.between(25.0, 30.0);
        sink_ = random.between(0.7, 0.9);
        turnRadius_ = random.between(70, 100);
        ceiling_ = random.between(2800, 3200);
        break;
    case fanet::AircraftType::Balloon:
        // Balloons keep zero turn radius, sink and ceiling; they only drift.
        speed_ = 0;
        break;
    case fanet::AircraftType::Helicopter:
        speed_ = random.between(50.0, 60.0);
        break;
    // Every type not named above cruises at 45 to 60 m/s.
    default:
        speed_ = random.between(45.0, 60.0);
        break;
    }

    // Soaring aircraft turn as tightly as they circle in thermals; powered
    // ones at 6 degrees a second.
    maxTurn_ = turnRadius_ > 0 ? speed_ / turnRadius_ : 6.0 / degreesPerRadian;

    // Everything is already airborne somewhere around the site when the
    // receiver is switched on.
    position_ = pointAround({}, 200, 3000, random);
    course_ = random.between(0, 2 * std::numbers::pi);
    switch (type_) {
    case fanet::AircraftType::Balloon:
        altitude_ = random.between(1400, 2200);
        mode_ = Mode::Drift;
        break;
    case fanet::AircraftType::Paraglider:
    case fanet::AircraftType::Hangglider:
    case fanet::AircraftType::Glider:
        altitude_ = random.between(1300, 2400);
        // startThermal reads course_ and position_, so both are set before it.
        startThermal(random);
        // Up for a while already: each heads for the landing field within
        // 5 to 40 minutes.
        flightSecondsLeft_ = static_cast<int>(random.between(300, 2400));
        break;
    default:
        // Types not named above are placed again further out, replacing the position drawn above.
        position_ = pointAround({}, 3000, 12000, random);
        altitude_ = random.between(1800, 3000);
        mode_ = Mode::Cruise;
        target_ = pointAround({}, 0, 15000, random);
        targetAltitude_ = random.between(1800, 3200);
        break;
    }
}

void FlightModel::startThermal(Random& random)
{
    mode_ = Mode::Thermal;
    turn_ = random.chance(0.5) ? 1 : -1;
    // The circle the aircraft turns into from its course: it sits on it
    // where the circle's direction is its course.
    angle_ = course_ - turn_ * std::numbers::pi / 2;
    // The centre lies one radius back from the aircraft at angle_, so the aircraft is on the
    // circle. Flying north and turning clockwise gives angle_ = -pi/2 and a centre turnRadius_
    // metres east.
    centre_ = {position_.east - turnRadius_ * stableSin(angle_),
               position_.north - turnRadius_ * stableCos(angle_)};
    // step climbs at lift_ minus sink_, so the mean climb is at least 1.2 minus half the sink.
    lift_ = random.between(1.2, 3.5) + sink_ * 0.5;
    secondsCircling_ = 0;
    secondsLeft_ = static_cast<int>(random.between(60, 400));
}

void FlightModel::startGlide(Random& random)
{
    mode_ = Mode::Glide;
    // Glide targets are drawn around take-off, not around the aircraft, which keeps traffic near
    // the site.
    target_ = pointAround({}, 500, 7000, random);
    secondsLeft_ = static_cast<int>(random.between(40, 240));
}

void FlightModel::launch(Random& random)
{
    flightSecondsLeft_ = static_cast<int>(random.between(1200, 4800));
    // Relaunched from take-off, the local origin, for another 20 to 80 minutes of flight.
    position_ = {};
    altitude_ = site_.takeoffAltitude;
    startGlide(random);
}

void FlightModel::moveTowards(const LocalPoint& target, double speed, const Wind& wind)
{
    // Turn towards the target no faster than the aircraft turns, then fly on.
    if (speed > 0 && distance(position_, target) > 1.0) {
        const double bearing = stableAtan2(target.east - position_.east, target.north - position_.north);
        // Wrapped so the aircraft turns the short way: a bearing of 170 degrees from a course of
        // -170 gives 340, wrapped to -20.
        double turn = bearing - course_;
        while (turn > std::numbers::pi)
            turn -= 2 * std::numbers::pi;
        while (turn < -std::numbers::pi)
            turn += 2 * std::numbers::pi;
        course_ += std::clamp(turn, -maxTurn_, maxTurn_);
        if (course_ > std::numbers::pi) course_ -= 2 * std::numbers::pi;
        if (course_ < -std::numbers::pi) course_ += 2 * std::numbers::pi;
    }
    // Ground velocity is air velocity plus wind; with speed 0, as in drift, it is the wind alone.
    const double east = wind.east + speed * stableSin(course_);
    const double north = wind.north + speed * stableCos(course_);
    position_.east += east;
    position_.north += north;
    groundEast_ = east;
    groundNorth_ = north;
}

bool FlightModel::step(const Wind& wind, Random& random)
{
    bool landing = false;
    --flightSecondsLeft_;
    const LocalPoint before = position_;
    switch (mode_) {
    case Mode::Thermal: {
        // Angular speed is speed_ / turnRadius_: 10 m/s on a 40 m radius is 0.25 rad/s, a full
        // circle in about 25 s.
        angle_ += turn_ * speed_ / turnRadius_;
        centre_.east += wind.east;
        centre_.north += wind.north;
        position_ = {centre_.east + turnRadius_ * stableSin(angle_),
                     centre_.north + turnRadius_ * stableCos(angle_)};
        course_ = angle_ + turn_ * std::numbers::pi / 2;
        // Taken from the change of position, so the ground velocity includes the circle's drift
        // with the wind.
        groundEast_ = position_.east - before.east;
        groundNorth_ = position_.north - before.north;
        climb_ = lift_ - sink_ + random.between(-0.6, 0.6);
        ++secondsCircling_;
        // altitude_ is updated after the switch, so the ceiling check uses the altitude before
        // this second's climb.
        if (--secondsLeft_ <= 0 || altitude_ >= ceiling_) startGlide(random);
        break;
    }
    case Mode::Glide:
        moveTowards(target_, speed_, wind);
        climb_ = -sink_ + random.between(-0.4, 0.3);
        // Only this change to Approach makes step return true.
        if (altitude_ < 700 || flightSecondsLeft_ <= 0 ||
            (altitude_ < site_.takeoffAltitude - 150 && random.chance(0.02))) {
            mode_ = Mode::Approach;
            landing = true;
        } else if (--secondsLeft_ <= 0 || distance(position_, target_) < 150) {
            startThermal(random);
        }
        break;
    case Mode::Approach:
        moveTowards({site_.landingEast, site_.landingNorth}, speed_, wind);
        // Down in some ten minutes from any height: big ears and spirals
        // high up, a normal glide for the last few hundred metres.
        climb_ = -std::max(sink_ * 1.5, (altitude_ - site_.landingAltitude) / 240.0);
        // The next altitude is checked, so touchdown sets the field's altitude exactly instead of
        // sinking below it.
        if (altitude_ + climb_ <= site_.landingAltitude) {
            mode_ = Mode::Landed;
            altitude_ = site_.landingAltitude;
            climb_ = 0;
            groundEast_ = groundNorth_ = 0;
            secondsLeft_ = static_cast<int>(random.between(120, 400));
        }
        break;
    case Mode::Landed:
        climb_ = 0;
        if (--secondsLeft_ <= 0) launch(random);
        break;
    case Mode::Cruise:
        // Cruise ignores the wind, so powered traffic holds its track to the waypoint.
        moveTowards(target_, speed_, {});
        climb_ = std::clamp(targetAltitude_ - altitude_, -4.0, 4.0);
        // A new waypoint is drawn within 12 seconds of flight of the old one: at 50 m/s, once
        // within 600 m.
        if (distance(position_, target_) < speed_ * 12) {
            target_ = pointAround({}, 0, 15000, random);
            targetAltitude_ = random.between(1800, 3200);
        }
        break;
    case Mode::Drift:
        // Aiming at its own position with zero speed means no turning, only the wind's drift.
        moveTowards(position_, 0, wind);
        climb_ = std::clamp(climb_ + random.between(-0.2, 0.2), -1.5, 1.5);
        if (altitude_ < 1200 && climb_ < 0) climb_ = 0.5;
        if (altitude_ > 3300 && climb_ > 0) climb_ = -0.5;
        break;
    }
    // In every mode except Landed the altitude never drops below the landing field.
    if (mode_ != Mode::Landed) altitude_ = std::max(altitude_ + climb_, site_.landingAltitude);

    // The change of the track over ground, wrapped to -180..180.
    const bool moving = groundEast_ != 0 || groundNorth_ != 0;
    // While standing still the last heading is kept.
    const double heading = moving ? stableAtan2(groundEast_, groundNorth_) * degreesPerRadian : heading_;
    double turn = heading - heading_;
    if (turn > 180) turn -= 360;
    if (turn < -180) turn += 360;
    // The turn rate is 0 unless the aircraft moved in both this step and the one before; from 170
    // to -175 degrees the difference of -345 wraps to a 15 degree clockwise turn.
    turnRate_ = wasMoving_ && moving ? turn : 0;
    heading_ = heading;
    wasMoving_ = moving;
    return landing;
}

fanet::TrackingFix FlightModel::fix() const
{
    fanet::TrackingFix fix;
    fix.latitude = latitudeOf(site_, position_);
    fix.longitude = longitudeOf(site_, position_);
    fix.aircraftType = type_;
    fix.onlineTracking = true;
    fix.altitudeMetres = altitude_;
    fix.speedKmh = stableHypot(groundEast_, groundNorth_) * 3.6;
    fix.climbMetresPerSecond = climb_;
    // Reported in 0..360 rather than the kept -180..180.
    fix.headingDegrees = heading_ < 0 ? heading_ + 360 : heading_;
    return fix;
}

std::optional<ThermalSighting> FlightModel::thermal() const
{
    // Only while in Thermal mode.
    if (mode_ != Mode::Thermal) return std::nullopt;
    return ThermalSighting{centre_, lift_, secondsCircling_};
}

} // namespace tarvo::sim
