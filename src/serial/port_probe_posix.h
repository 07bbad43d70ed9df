#pragma once

#include <string>
#include <vector>

namespace tarvo::serial {

// The serial device paths this platform may have: /dev/ttyUSB*, /dev/ttyACM*,
// /dev/ttyS*, and /dev/cu.* on macOS. Unsorted, not yet tried.
std::vector<std::string> serialDeviceCandidates();

// Those of `candidates` that are terminals which open now for exclusive use,
// in natural order. Opens and closes each at once and changes no setting.
std::vector<std::string> openablePorts(const std::vector<std::string>& candidates);

} // namespace tarvo::serial
