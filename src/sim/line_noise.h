#pragma once

#include <string>

#include "sim/random.h"

namespace tarvo::sim {

// A damaged copy of `frameLine` (a well-formed "#FNF " line ending in LF),
// or some stray bytes, of one of the kinds a noisy serial line or a confused
// receiver produces: overlong lines (more than 256 bytes), NULs, CRs and CR
// LF endings, lower-case prefixes, wrong payload lengths, non-hex digits,
// bytes before the '#', high-bit bytes.
std::string damagedLine(const std::string& frameLine, Random& random);

} // namespace tarvo::sim
