#pragma once

#include "export/track_collector.h"
#include "export/xml_writer.h"

namespace tarvo::exporter {

// Writes what `tracks` gathered as a GPX 1.1 document: a waypoint for each
// weather station, help call and thermal, then one track per aircraft,
// named by its label, with a point per tracking frame (elevation, and time
// when known).
void writeGpx(const TrackCollector& tracks, xml::XmlWriter& xml);

} // namespace tarvo::exporter
