#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "fanet/encode.h"
#include "sim/random.h"

namespace tarvo::sim {

// Where the simulated traffic flies: the take-off of Col de la Forclaz above
// Lake Annecy, and the landing field at Doussard in the valley below.
struct Site {
    double latitude = 45.8136;
    double longitude = 6.2458;
    double takeoffAltitude = 1250; // metres
    double landingEast = -2000;    // landing field, metres from take-off
    double landingNorth = -4200;
    double landingAltitude = 450;
};

// Metres east and north of the take-off, and back to degrees.
struct LocalPoint {
    double east = 0;
    double north = 0;
};
double latitudeOf(const Site& site, const LocalPoint& p);
double longitudeOf(const Site& site, const LocalPoint& p);

// The wind that moves thermals and balloons: metres per second towards east
// and north.
struct Wind {
    double east = 0;
    double north = 0;
};

// A thermal an aircraft circles in: its centre, how fast the air in it
// rises (m/s), and how long the aircraft has circled there.
struct ThermalSighting {
    LocalPoint centre;
    double airClimb = 0;
    int secondsCircling = 0;
};

// One aircraft's flight, advanced in whole seconds. Soaring aircraft
// (paraglider, hang glider, glider) climb in thermal circles and glide
// between them, and now and then land at the field and launch again;
// powered aircraft and helicopters cruise between waypoints; balloons drift
// with the wind.
class FlightModel {
  public:
    FlightModel(const Site& site, fanet::AircraftType type, Random& random);

    // One second further. Returns true when the aircraft has just decided to
    // land (so its pilot may say so).
    bool step(const Wind& wind, Random& random);

    bool landed() const { return mode_ == Mode::Landed; }
    fanet::AircraftType type() const { return type_; }
    fanet::TrackingFix fix() const;
    LocalPoint position() const { return position_; }
    double altitude() const { return altitude_; }
    // Degrees a second the track over ground turned in the last step,
    // clockwise positive.
    double turnRate() const { return turnRate_; }
    // While circling in a thermal: the thermal.
    std::optional<ThermalSighting> thermal() const;

  private:
    enum class Mode { Thermal, Glide, Approach, Landed, Cruise, Drift };

    void startThermal(Random& random);
    void startGlide(Random& random);
    void launch(Random& random);
    void moveTowards(const LocalPoint& target, double speed, const Wind& wind);

    Site site_;
    fanet::AircraftType type_;
    Mode mode_ = Mode::Glide;
    LocalPoint position_;
    double altitude_ = 0;
    double speed_ = 0;      // airspeed, m/s
    double sink_ = 0;       // m/s while gliding, positive down
    double ceiling_ = 0;    // metres, where thermals end
    double turnRadius_ = 0; // metres
    // Of the last step: ground velocity and climb.
    double groundEast_ = 0;
    double groundNorth_ = 0;
    double climb_ = 0;
    double heading_ = 0;  // degrees, track over ground, -180..180
    double turnRate_ = 0; // degrees a second
    bool wasMoving_ = false;
    double course_ = 0;  // radians, clockwise from north, where the aircraft points
    double maxTurn_ = 0; // radians a second
    // Thermal circle, glide or cruise target, time left in the mode.
    LocalPoint centre_;
    double angle_ = 0; // radians, clockwise from north, of the aircraft around centre_
    int turn_ = 1;     // +1 clockwise, -1 counter-clockwise
    double lift_ = 0;  // m/s in the current thermal
    int secondsCircling_ = 0;
    LocalPoint target_;
    double targetAltitude_ = 0;
    int secondsLeft_ = 0;
    int flightSecondsLeft_ = 0; // soaring aircraft: until the pilot heads for the landing field
};

} // namespace tarvo::sim
