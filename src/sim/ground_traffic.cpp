/*
 * Moves four ground parties once per simulated second and emits their ground tracking frames
 * through the context: a walker along the trail polyline, a van looping the road and parking at
 * its start, and two timed episodes, need-a-ride and distress. An episode sends its message one
 * second after it starts and its position every interval seconds until its end. simulateSecond
 * schedules the next episode of a kind in the last second of the current one, so one of each kind
 * is always either pending or running.
 */
#include "sim/ground_traffic.h"

#include <algorithm>
#include <iterator>

#include "sim/stable_math.h"

namespace tarvo::sim {
namespace {

// The path up from the landing field to take-off and the valley road the van
// drives, in metres east and north of take-off. The road is a loop
// from the landing field back to it.
constexpr LocalPoint trail[] = {{-2000, -4200}, {-1500, -3300}, {-900, -2100}, {-400, -900}, {0, 0}};
// The first and last points are the same, so the legs 0..6 close the loop at the landing field.
constexpr LocalPoint road[] = {{-2000, -4200}, {-2600, -2500}, {-3200, -600},  {-3900, 1800},
                               {-3200, -600},  {-2600, -2500}, {-1200, -5200}, {-2000, -4200}};
constexpr double walkingSpeed = 1.1; // metres a second along the trail
constexpr double vanSpeed = 13.0;

constexpr const char* rideMessages[] = {
    "Landed out near Lathuile, can someone pick me up?",
    "Down in the field by the Eau Morte, need a ride",
    "Landed at Giez, retrieve please",
};
constexpr const char* distressMessages[] = {
    "Help! Tree landing below the Forclaz ridge",
    "Injured pilot below the Dents de Lanfon, need help",
};

double distance(const LocalPoint& a, const LocalPoint& b)
{
    return stableHypot(b.east - a.east, b.north - a.north);
}

// The point `metres` along a polyline, and whether that is past its end.
LocalPoint along(const LocalPoint* points, std::size_t count, double metres, bool& past)
{
    // Subtracts segment lengths until one holds the remaining metres: 1500 m runs past the first
    // segment of about 1030 m and lands about 470 m into the second.
    for (std::size_t i = 0; i + 1 < count; ++i) {
        const double length = distance(points[i], points[i + 1]);
        if (metres <= length) {
            const double f = metres / length;
            past = false;
            return {points[i].east + f * (points[i + 1].east - points[i].east),
                    points[i].north + f * (points[i + 1].north - points[i].north)};
        }
        metres -= length;
    }
    // Past the end: the last point is returned with past set.
    past = true;
    return points[count - 1];
}

void sendGround(const SecondContext& context, const fanet::FrameFields& fields, const LocalPoint& p,
                fanet::GroundState state)
{
    context.emit(
        fields, fanet::frame_type::kGroundTracking,
        fanet::encodeGroundTracking(latitudeOf(context.site, p), longitudeOf(context.site, p), state));
}

} // namespace

GroundTraffic::GroundTraffic(Random& random)
{
    // The first field of each src is fixed for each kind of party; the device id is drawn at
    // random.
    walker_.fields.src = {0x08, randomDeviceId(random)};
    // Anywhere on the trail, which is about 4660 m long.
    walker_.progress = random.between(0, 4000);
    van_.fields.src = {0x11, randomDeviceId(random)};
    van_.leg = random.index(std::size(road) - 1);
    van_.position = road[van_.leg];
    // The first ride starts after 20 to 170 s and the first distress call after 120 to 340 s.
    nextRide(static_cast<std::uint64_t>(random.between(20, 170)), random);
    nextDistress(static_cast<std::uint64_t>(random.between(120, 340)), random);
}

void GroundTraffic::nextRide(std::uint64_t start, Random& random)
{
    ride_.fields.src = {0x01, randomDeviceId(random)};
    // 3.0 to 4.2 rad is about 172 to 241 degrees clockwise from north.
    const double bearing = random.between(3.0, 4.2); // radians: south-west of take-off, down the valley
    const double range = random.between(3500, 7000);
    ride_.position = {range * stableSin(bearing), range * stableCos(bearing)};
    ride_.start = start;
    ride_.end = start + static_cast<std::uint64_t>(random.between(240, 480));
    ride_.state = fanet::GroundState::NeedRide;
    ride_.interval = 20;
    ride_.message = rideMessages[random.index(std::size(rideMessages))];
}

void GroundTraffic::nextDistress(std::uint64_t start, Random& random)
{
    distress_.fields.src = {0xFC, randomDeviceId(random)};
    distress_.position = {random.between(-1500, 800), random.between(-1800, 600)};
    distress_.start = start;
    distress_.end = start + static_cast<std::uint64_t>(random.between(60, 150));
    distress_.state = fanet::GroundState::Distress;
    distress_.interval = 5;
    distress_.message = distressMessages[random.index(std::size(distressMessages))];
}

void GroundTraffic::walk(const SecondContext& context)
{
    walker_.progress += walkingSpeed;
    bool past = false;
    const LocalPoint p = along(trail, std::size(trail), walker_.progress, past);
    // Reset in the step that passes the end; that second still reports take-off.
    if (past) walker_.progress = 0; // at take-off: flies down, walks up again
    // Once every 15 s, at seconds 7, 22, 37 and so on.
    if (context.second % 15 == 7) sendGround(context, walker_.fields, p, fanet::GroundState::Walking);
}

void GroundTraffic::drive(const SecondContext& context)
{
    if (van_.secondsParked > 0) {
        --van_.secondsParked;
    } else {
        const LocalPoint& target = road[van_.leg + 1];
        const double left = distance(van_.position, target);
        // Within one second's drive the van snaps onto the waypoint, so it never overshoots.
        if (left <= vanSpeed) {
            van_.position = target;
            // The leg wraps after the last one; arriving back at leg 0, the landing field, parks
            // the van for 2 to 10 minutes.
            van_.leg = (van_.leg + 1) % (std::size(road) - 1);
            if (van_.leg == 0) van_.secondsParked = static_cast<int>(context.random.between(120, 600));
        } else {
            // Moves vanSpeed metres along the unit vector towards the waypoint.
            van_.position.east += vanSpeed * (target.east - van_.position.east) / left;
            van_.position.north += vanSpeed * (target.north - van_.position.north) / left;
        }
    }
    if (context.second % 10 == 4)
        sendGround(context, van_.fields, van_.position, fanet::GroundState::Vehicle);
}

void GroundTraffic::play(Episode& episode, const SecondContext& context)
{
    // Active for seconds in [start, end).
    if (context.second < episode.start || context.second >= episode.end) return;
    const std::uint64_t since = context.second - episode.start;
    // The text goes out one second after the first ground frame, sent at since 0.
    if (since == 1)
        context.emit(episode.fields, fanet::frame_type::kMessage, fanet::encodeMessage(episode.message));
    if (since % static_cast<std::uint64_t>(episode.interval) == 0)
        sendGround(context, episode.fields, episode.position, episode.state);
}

void GroundTraffic::simulateSecond(const SecondContext& context)
{
    walk(context);
    drive(context);
    play(ride_, context);
    play(distress_, context);
    Random& random = context.random;
    // The next ride follows 20 to 40 minutes after the end of this one.
    if (context.second + 1 == ride_.end)
        nextRide(ride_.end + static_cast<std::uint64_t>(random.between(1200, 2400)), random);
    if (context.second + 1 == distress_.end)
        nextDistress(distress_.end + static_cast<std::uint64_t>(random.between(3000, 4800)), random);
}

} // namespace tarvo::sim
