#include "export/gpx_export.h"

#include "export/describe.h"
#include "export/position_text.h"
#include "utc/iso_time.h"

namespace tarvo::exporter {

namespace {

void startPoint(xml::XmlWriter& xml, std::string_view element, fanet::Position position)
{
    xml.start(element);
    xml.attribute("lat", latitudeText(position));
    xml.attribute("lon", longitudeText(position));
}

void writeTime(xml::XmlWriter& xml, const std::optional<record::TimeMs>& time)
{
    if (time) xml.element("time", record::formatIsoTime(*time));
}

// Element order within a point is fixed by GPX: ele, time, ..., name, cmt,
// desc, src, link, sym, type.
void writeWaypoint(xml::XmlWriter& xml, fanet::Position position, std::optional<int> alt_m,
                   const std::optional<record::TimeMs>& time, const std::string& name,
                   const std::string& desc, std::string_view type)
{
    startPoint(xml, "wpt", position);
    if (alt_m) xml.element("ele", std::to_string(*alt_m));
    writeTime(xml, time);
    xml.element("name", name);
    xml.element("desc", desc);
    xml.element("type", type);
    xml.end();
}

} // namespace

void writeGpx(const TrackCollector& tracks, xml::XmlWriter& xml)
{
    xml.declaration();
    xml.start("gpx");
    xml.attribute("version", "1.1");
    xml.attribute("creator", "tarvo-cli");
    xml.attribute("xmlns", "http://www.topografix.com/GPX/1/1");

    for (const auto& [address, station] : tracks.stations())
        writeWaypoint(xml, station.position, std::nullopt, station.time, tracks.label(address),
                      describeWeather(station.service), "weather station");
    for (const auto& [key, call] : tracks.helpCalls())
        writeWaypoint(xml, call.position, std::nullopt, call.last,
                      helpCallTitle(call.state) + ": " + tracks.label(call.address), describeHelpCall(call),
                      "help call");
    for (const ThermalReport& report : tracks.thermals())
        writeWaypoint(xml, report.thermal.position, report.thermal.alt_m, report.time,
                      thermalTitle(report.thermal),
                      describeThermal(report.thermal, tracks.label(report.address)), "thermal");

    for (const auto& [address, track] : tracks.aircraft()) {
        xml.start("trk");
        xml.element("name", tracks.label(address));
        xml.element("desc",
                    std::string(fanet::aircraftName(track.aircraft)) + " " + fanet::formatAddress(address));
        xml.element("type", fanet::aircraftName(track.aircraft));
        xml.start("trkseg");
        for (const TrackPoint& point : track.points) {
            startPoint(xml, "trkpt", point.position);
            xml.element("ele", std::to_string(point.alt_m));
            writeTime(xml, point.time);
            xml.end();
        }
        xml.end();
        xml.end();
    }
    xml.finish();
}

} // namespace tarvo::exporter
