#pragma once

#include <string>

namespace tarvo::mqtt {

// This machine's host name (the default station id); empty when the system
// does not say.
std::string hostName();

} // namespace tarvo::mqtt
