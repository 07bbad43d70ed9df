#pragma once

#include <memory>

#include "run/outlet.h"

namespace tarvo::run {

// When an outlet stops, relative to the others (OutletRow::stopOrder).
namespace stopOrder {
inline constexpr int views = 1;   // what shows records: the table, the map, the status
inline constexpr int uplinks = 2; // what sends them on: its queue goes out, for a moment
inline constexpr int files = 3;   // what writes them: flushed once nothing else adds to them
} // namespace stopOrder

// The rows' makers, one file each (OUTLET_outlet.cpp); the table is in
// outlet_table.cpp.
std::unique_ptr<Outlet> makeJournalOutlet(RunParts& parts, OutletError& error);
std::unique_ptr<Outlet> makeDailyJournalOutlet(RunParts& parts, OutletError& error);
std::unique_ptr<Outlet> makeJsonOutlet(RunParts& parts, OutletError& error);
std::unique_ptr<Outlet> makeTextOutlet(RunParts& parts, OutletError& error);
std::unique_ptr<Outlet> makeTrafficOutlet(RunParts& parts, OutletError& error);
std::unique_ptr<Outlet> makeTableOutlet(RunParts& parts, OutletError& error);
std::unique_ptr<Outlet> makeMapOutlet(RunParts& parts, OutletError& error);
std::unique_ptr<Outlet> makeStatusOutlet(RunParts& parts, OutletError& error);
std::unique_ptr<Outlet> makeOgnOutlet(RunParts& parts, OutletError& error);
std::unique_ptr<Outlet> makeMqttOutlet(RunParts& parts, OutletError& error);
std::unique_ptr<Outlet> makeStoreOutlet(RunParts& parts, OutletError& error);
std::unique_ptr<Outlet> makeFlightFeedOutlet(RunParts& parts, OutletError& error);
// weather_outlet.cpp; the Windows build refuses it (weather_outlet_win32.cpp).
std::unique_ptr<Outlet> makeWeatherOutlet(RunParts& parts, OutletError& error);

} // namespace tarvo::run
