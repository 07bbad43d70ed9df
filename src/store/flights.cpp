#include "store/flights.h"

#include <algorithm>
#include <cmath>

#include "traffic/traffic_state.h"

namespace tarvo::store {

namespace {

class FlightFinder {
  public:
    FlightFinder(std::span<const Fix> fixes, const std::optional<record::Station>& station,
                 const FlightRules& rules)
        : fixes_(fixes), station_(station), rules_(rules)
    {
    }

    std::vector<Flight> run()
    {
        for (std::size_t i = 0; i < fixes_.size(); ++i) {
            const Fix& fix = fixes_[i];
            const bool afterSilence = i > 0 && fix.time - fixes_[i - 1].time > rules_.outOfRange;
            if (flying_ && afterSilence) end();
            if (moving(fix)) {
                if (!flying_) {
                    flying_ = true;
                    start_ = i;
                    // Seen only when the fix before stood on the ground and
                    // was heard just before.
                    startSeen_ = i > 0 && !afterSilence && !moving(fixes_[i - 1]);
                }
                lastMoving_ = i;
                groundSince_.reset();
            } else if (flying_) {
                if (!groundSince_) groundSince_ = i;
                if (fix.time - fixes_[*groundSince_].time >= rules_.landedAfter) end();
            }
        }
        if (flying_) end();
        return std::move(flights_);
    }

  private:
    bool moving(const Fix& fix) const
    {
        if (fix.ground) return false;
        return fix.speed_kmh >= rules_.airborneSpeed_kmh ||
               std::fabs(fix.climb_ms) >= rules_.airborneClimb_ms;
    }

    // The flight ends on the ground where it stood last (landed, perhaps then
    // switched off), else at its last fix in the air (lost).
    void end()
    {
        const bool landed = groundSince_.has_value();
        const std::size_t last = landed ? *groundSince_ : lastMoving_;
        flying_ = false;
        groundSince_.reset();

        Flight flight;
        flight.first = start_;
        flight.last = last;
        flight.takeoff = fixes_[start_].time;
        flight.landing = fixes_[last].time;
        flight.takeoffSeen = startSeen_;
        flight.landingSeen = landed;
        if (flight.takeoffSeen && flight.landingSeen && flight.duration() < rules_.shortestHop) return;

        flight.maxAlt_m = fixes_[start_].alt_m;
        for (std::size_t i = start_; i <= last; ++i) {
            const Fix& fix = fixes_[i];
            flight.maxAlt_m = std::max(flight.maxAlt_m, fix.alt_m);
            if (station_) {
                const double km = traffic::distanceKm({station_->lat_deg, station_->lon_deg}, fix.position);
                flight.farthest_km = std::max(flight.farthest_km.value_or(0.0), km);
            }
        }
        flights_.push_back(flight);
    }

    std::span<const Fix> fixes_;
    const std::optional<record::Station>& station_;
    const FlightRules& rules_;
    std::vector<Flight> flights_;
    bool flying_ = false;
    bool startSeen_ = false;
    std::size_t start_ = 0;
    std::size_t lastMoving_ = 0;
    std::optional<std::size_t> groundSince_;
};

} // namespace

std::vector<Flight> findFlights(std::span<const Fix> fixes, const std::optional<record::Station>& station,
                                const FlightRules& rules)
{
    return FlightFinder(fixes, station, rules).run();
}

} // namespace tarvo::store
