#pragma once

#include <string>

#include "store/coverage.h"

namespace tarvo::store {

// The coverage layers as one GeoJSON FeatureCollection (RFC 7946,
// [longitude, latitude]), each feature's properties saying its layer
// ("cells", "outline" or "reach") and period ("24h" or "all"):
// - a cell: its square as a Polygon, `count` and, when known, `lowest_alt_m`;
// - the outline: the farthest positions in bearing order as a Polygon, when
//   at least three sectors have one;
// - each sector's farthest position: a Point with `sector` (0 to 71),
//   `distance_km`, `time` and, when known, `alt_m`.
std::string coverageGeoJson(const CoverageLayers& layers);
// One period's layers alone, in the same form, `period` naming it.
std::string coverageGeoJson(const Coverage& coverage, const char* period);

} // namespace tarvo::store
