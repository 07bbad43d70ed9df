#pragma once

#include <string>

#include "export/track_collector.h"

// The words an export puts beside its points, the same in GPX and KML. UTF-8.
namespace tarvo::exporter {

// "temperature -3.5 °C, wind from 225° at 12.4 km/h, gusts 40.0 km/h, ..."
// with what the station sent; "no weather data" when it sent none.
std::string describeWeather(const fanet::Service& service);

// "Distress call", "Need medical help", ...
std::string helpCallTitle(std::uint8_t state);
// "MM:DDDD, from 2026-...Z to 2026-...Z" (or "at ..." for a single call),
// when the times are known.
std::string describeHelpCall(const HelpCall& call);

// "Thermal +2.5 m/s"
std::string thermalTitle(const fanet::Thermal& thermal);
// "1800 m, confidence 71 %, wind 10.0 km/h from 90°, reported by ..."
std::string describeThermal(const fanet::Thermal& thermal, const std::string& reporter);

} // namespace tarvo::exporter
