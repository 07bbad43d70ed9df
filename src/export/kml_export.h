#pragma once

#include "export/track_collector.h"
#include "export/xml_writer.h"

namespace tarvo::exporter {

// Writes what `tracks` gathered as a KML 2.2 document: a folder per aircraft
// type holding a placemark per aircraft, drawn in a colour of its own, as a
// gx:Track (a <when> and a <gx:coord> per point, which lets Google Earth's
// time slider play the flight) when every point has a time, else as a
// LineString; then folders of weather stations, help calls and thermals.
// Altitudes are absolute (above mean sea level).
void writeKml(const TrackCollector& tracks, xml::XmlWriter& xml);

// KML's aabbggrr colour of the n-th aircraft: opaque, from a palette of
// hues far apart, so that neighbours differ.
std::string trackColour(std::size_t index);

} // namespace tarvo::exporter
