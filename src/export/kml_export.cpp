#include "export/kml_export.h"

#include <algorithm>
#include <array>

#include "export/describe.h"
#include "export/position_text.h"
#include "utc/iso_time.h"

namespace tarvo::exporter {

namespace {

// "lon,lat,alt" for <coordinates>; gx:coord wants the same with spaces.
std::string coordinates(fanet::Position position, std::optional<int> alt_m, char separator)
{
    std::string text = longitudeText(position);
    text += separator;
    text += latitudeText(position);
    if (alt_m) {
        text += separator;
        text += std::to_string(*alt_m);
    }
    return text;
}

void writeStyle(xml::XmlWriter& xml, const std::string& id, const std::string& colour, std::string_view icon)
{
    xml.start("Style");
    xml.attribute("id", id);
    xml.start("IconStyle");
    xml.element("color", colour);
    xml.start("Icon");
    xml.element("href", icon);
    xml.end();
    xml.end();
    xml.start("LineStyle");
    xml.element("color", colour);
    xml.element("width", "2");
    xml.end();
    xml.end();
}

// Placemark children in the order KML 2.2 gives them: name, description,
// TimeStamp, styleUrl, then the geometry.
void writePointPlacemark(xml::XmlWriter& xml, const std::string& name, const std::string& description,
                         const std::optional<record::TimeMs>& time, std::string_view style,
                         fanet::Position position, std::optional<int> alt_m)
{
    xml.start("Placemark");
    xml.element("name", name);
    xml.element("description", description);
    if (time) {
        xml.start("TimeStamp");
        xml.element("when", record::formatIsoTime(*time));
        xml.end();
    }
    xml.element("styleUrl", style);
    xml.start("Point");
    xml.element("altitudeMode", alt_m ? "absolute" : "clampToGround");
    xml.element("coordinates", coordinates(position, alt_m, ','));
    xml.end();
    xml.end();
}

void writeTrackGeometry(xml::XmlWriter& xml, const AircraftTrack& track)
{
    const bool timed = std::all_of(track.points.begin(), track.points.end(),
                                   [](const TrackPoint& point) { return point.time.has_value(); });
    if (timed) {
        xml.start("gx:Track");
        xml.element("altitudeMode", "absolute");
        for (const TrackPoint& point : track.points)
            xml.element("when", record::formatIsoTime(*point.time));
        for (const TrackPoint& point : track.points)
            xml.element("gx:coord", coordinates(point.position, point.alt_m, ' '));
        xml.end();
        return;
    }
    if (track.points.size() == 1) {
        xml.start("Point");
        xml.element("altitudeMode", "absolute");
        xml.element("coordinates",
                    coordinates(track.points.front().position, track.points.front().alt_m, ','));
        xml.end();
        return;
    }
    xml.start("LineString");
    xml.element("altitudeMode", "absolute");
    std::string text;
    for (const TrackPoint& point : track.points) {
        if (!text.empty()) text += ' ';
        text += coordinates(point.position, point.alt_m, ',');
    }
    xml.element("coordinates", text);
    xml.end();
}

std::string styleId(std::size_t index)
{
    std::string id = "aircraft-";
    id += std::to_string(index);
    return id;
}

std::string styleUrl(std::size_t index)
{
    // Appended, not "#" + ...: g++ 12 warns falsely (-Wrestrict) on that.
    std::string url = "#";
    url += styleId(index);
    return url;
}

constexpr std::string_view trackIcon = "http://maps.google.com/mapfiles/kml/shapes/airports.png";
constexpr std::string_view stationIcon = "http://maps.google.com/mapfiles/kml/shapes/flag.png";
constexpr std::string_view helpIcon = "http://maps.google.com/mapfiles/kml/shapes/caution.png";
constexpr std::string_view thermalIcon = "http://maps.google.com/mapfiles/kml/shapes/sunny.png";

} // namespace

std::string trackColour(std::size_t index)
{
    // Red, blue, green, orange, purple, cyan, magenta, yellow, brown, navy,
    // olive, teal as aabbggrr.
    static constexpr std::array<std::string_view, 12> palette{"ff0000ff", "ffff0000", "ff00a000", "ff0080ff",
                                                              "ff800080", "ffffff00", "ffff00ff", "ff00ffff",
                                                              "ff2a2aa5", "ff800000", "ff008080", "ff808000"};
    return std::string(palette[index % palette.size()]);
}

void writeKml(const TrackCollector& tracks, xml::XmlWriter& xml)
{
    xml.declaration();
    xml.start("kml");
    xml.attribute("xmlns", "http://www.opengis.net/kml/2.2");
    xml.attribute("xmlns:gx", "http://www.google.com/kml/ext/2.2");
    xml.start("Document");
    xml.element("name", "FANET traffic (tarvo-cli)");

    // Styles first: KML wants them before the folders that use them.
    for (std::size_t i = 0; i < tracks.aircraft().size(); ++i)
        writeStyle(xml, styleId(i), trackColour(i), trackIcon);
    writeStyle(xml, "station", "ff00ff00", stationIcon);
    writeStyle(xml, "help", "ff0000ff", helpIcon);
    writeStyle(xml, "thermal", "ff00ffff", thermalIcon);

    // A folder per aircraft type, in the protocol's order of types.
    for (int type = 0; type <= 7; ++type) {
        std::size_t index = 0;
        bool opened = false;
        for (const auto& [address, track] : tracks.aircraft()) {
            const std::size_t mine = index++;
            if (static_cast<int>(track.aircraft) != type || track.points.empty()) continue;
            if (!opened) {
                xml.start("Folder");
                xml.element("name", fanet::aircraftName(track.aircraft));
                opened = true;
            }
            xml.start("Placemark");
            xml.element("name", tracks.label(address));
            xml.element("description", std::string(fanet::aircraftName(track.aircraft)) + " " +
                                           fanet::formatAddress(address) + ", " +
                                           std::to_string(track.points.size()) + " points");
            xml.element("styleUrl", styleUrl(mine));
            writeTrackGeometry(xml, track);
            xml.end();
        }
        if (opened) xml.end();
    }

    if (!tracks.stations().empty()) {
        xml.start("Folder");
        xml.element("name", "weather stations");
        for (const auto& [address, station] : tracks.stations())
            writePointPlacemark(xml, tracks.label(address), describeWeather(station.service), station.time,
                                "#station", station.position, std::nullopt);
        xml.end();
    }
    if (!tracks.helpCalls().empty()) {
        xml.start("Folder");
        xml.element("name", "help calls");
        for (const auto& [key, call] : tracks.helpCalls())
            writePointPlacemark(xml, helpCallTitle(call.state) + ": " + tracks.label(call.address),
                                describeHelpCall(call), call.last, "#help", call.position, std::nullopt);
        xml.end();
    }
    if (!tracks.thermals().empty()) {
        xml.start("Folder");
        xml.element("name", "thermals");
        for (const ThermalReport& report : tracks.thermals())
            writePointPlacemark(xml, thermalTitle(report.thermal),
                                describeThermal(report.thermal, tracks.label(report.address)), report.time,
                                "#thermal", report.thermal.position, report.thermal.alt_m);
        xml.end();
    }
    xml.finish();
}

} // namespace tarvo::exporter
