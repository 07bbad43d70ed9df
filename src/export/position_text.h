#pragma once

#include <string>

#include "fanet/record.h"

namespace tarvo::exporter {

// Degrees with seven decimals (about 1 cm, finer than FANET's 1/93206
// degree), kept in the range GPX and KML accept: a 24-bit latitude can
// reach 90.00001 and is clamped to 90; a longitude of 180 or more wraps to
// -180 and on.
std::string latitudeText(fanet::Position position);
std::string longitudeText(fanet::Position position);

} // namespace tarvo::exporter
