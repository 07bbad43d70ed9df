#include "export/position_text.h"

#include <algorithm>

#include "export/xml_writer.h"

namespace tarvo::exporter {

namespace {
constexpr int degreeDecimals = 7;
}

std::string latitudeText(fanet::Position position)
{
    return xml::formatFixed(std::clamp(position.lat_deg, -90.0, 90.0), degreeDecimals);
}

std::string longitudeText(fanet::Position position)
{
    double lon = position.lon_deg;
    if (lon >= 180.0) lon -= 360.0;
    if (lon < -180.0) lon += 360.0;
    std::string text = xml::formatFixed(lon, degreeDecimals);
    // 179.99999996 rounds to "180.0000000", which GPX does not take.
    if (text == "180.0000000") text = "-180.0000000";
    return text;
}

} // namespace tarvo::exporter
