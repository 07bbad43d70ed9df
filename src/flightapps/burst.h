#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "flightapps/gdl90.h"
#include "flightapps/own_position.h"
#include "flightapps/targets.h"
#include "record/record.h"

// What the feeds send once a second, built from the own position and the
// targets of that moment.
namespace tarvo::flightapps {

// $GPRMC, $GPGGA, $PFLAU and a $PFLAA per target. Without an own position
// only $PFLAU, saying there is no fix, and no targets.
std::string nmeaBurst(const std::optional<OwnPosition>& own, const std::vector<Target>& targets,
                      record::TimeMs now);

// Datagrams of whole framed messages, none over `maxDatagram` bytes (a
// message is never split): heartbeat, identification, ownship report and
// geometric altitude, then a traffic report per target. Altitudes are the
// GNSS heights of FANET throughout, the ownship's too (docs/flight-apps.md).
// Without an own position: heartbeat and identification only.
struct Gdl90Identity {
    std::string_view name = "Tarvo";
    std::string_view longName = "Tarvo FANET";
};
std::vector<gdl90::Bytes> gdl90Burst(const std::optional<OwnPosition>& own,
                                     const std::vector<Target>& targets, record::TimeMs now,
                                     const Gdl90Identity& identity = {}, std::size_t maxDatagram = 1400);

} // namespace tarvo::flightapps
