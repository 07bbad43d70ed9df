#pragma once

#include <cstdint>
#include <span>

#include "sim/traffic_context.h"

namespace tarvo::sim {

// An aircraft a station hears: who and where.
struct HeardAircraft {
    fanet::FrameFields fields;
    LocalPoint position;
};

// The ground stations around the site:
// - the weather station at take-off: a full weather report (service header
//   0x78) every 10 s, its name every minute, hardware info every 10 min;
// - a solar-powered wind station at the landing field: temperature, wind
//   and state of charge (0x62) every 40 s, its name, hardware info of the
//   old form with uptime;
// - an internet gateway in the valley: that it is one (0x84, no position)
//   every minute, every 5 min the same with position, temperature and
//   pressure behind an extended header (0xC9), the signal strength it
//   measured on one of the aircraft (hardware info with RSSI) every 2 min,
//   and a few landmarks, one every 45 s in turn.
class StationTraffic {
  public:
    explicit StationTraffic(Random& random);

    void simulateSecond(const SecondContext& context, std::span<const HeardAircraft> heard);

  private:
    void weatherReport(const SecondContext& context);
    void windStationReport(const SecondContext& context);
    void gatewayWeather(const SecondContext& context);
    void signalReport(const SecondContext& context, std::span<const HeardAircraft> heard);
    void landmark(const SecondContext& context);

    fanet::FrameFields weather_;
    fanet::FrameFields windStation_;
    fanet::FrameFields gateway_;
    double uptimeAtStart_ = 0; // seconds the wind station was up when the receiver came on
    std::size_t nextLandmark_ = 0;
};

} // namespace tarvo::sim
