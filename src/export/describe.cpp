#include "export/describe.h"

#include "export/xml_writer.h"
#include "utc/iso_time.h"

namespace tarvo::exporter {

namespace {

void addPart(std::string& text, const std::string& part)
{
    if (!text.empty()) text += ", ";
    text += part;
}

std::string fixed(double value, int decimals)
{
    return xml::formatFixed(value, decimals);
}

} // namespace

std::string describeWeather(const fanet::Service& service)
{
    std::string text;
    if (service.temp_c) addPart(text, "temperature " + fixed(*service.temp_c, 1) + " \u00B0C");
    if (service.wind_speed_kmh) {
        std::string wind = "wind";
        if (service.wind_heading_deg) wind += " from " + fixed(*service.wind_heading_deg, 0) + "\u00B0";
        wind += " at " + fixed(*service.wind_speed_kmh, 1) + " km/h";
        addPart(text, wind);
    }
    if (service.wind_gust_kmh) addPart(text, "gusts " + fixed(*service.wind_gust_kmh, 1) + " km/h");
    if (service.humidity_pct) addPart(text, "humidity " + fixed(*service.humidity_pct, 0) + " %");
    if (service.pressure_hpa) addPart(text, "pressure " + fixed(*service.pressure_hpa, 1) + " hPa");
    if (service.battery_pct) addPart(text, "battery " + fixed(*service.battery_pct, 0) + " %");
    if (service.gateway) addPart(text, "internet gateway");
    if (text.empty()) text = "no weather data";
    return text;
}

std::string helpCallTitle(std::uint8_t state)
{
    switch (static_cast<fanet::GroundState>(state)) {
    case fanet::GroundState::NeedTechnicalSupport:
        return "Needs technical support";
    case fanet::GroundState::NeedMedicalHelp:
        return "Needs medical help";
    case fanet::GroundState::Distress:
        return "Distress call";
    case fanet::GroundState::DistressAuto:
        return "Automatic distress call";
    default:
        return "Call for help";
    }
}

std::string describeHelpCall(const HelpCall& call)
{
    std::string text = fanet::formatAddress(call.address);
    if (call.first && call.last && *call.first == *call.last)
        text += ", at " + record::formatIsoTime(*call.last);
    else if (call.first && call.last)
        text += ", from " + record::formatIsoTime(*call.first) + " to " + record::formatIsoTime(*call.last);
    return text;
}

std::string thermalTitle(const fanet::Thermal& thermal)
{
    return "Thermal " + std::string(thermal.climb_ms >= 0 ? "+" : "") + fixed(thermal.climb_ms, 1) + " m/s";
}

std::string describeThermal(const fanet::Thermal& thermal, const std::string& reporter)
{
    std::string text = std::to_string(thermal.alt_m) + " m";
    addPart(text, "confidence " + std::to_string(thermal.confidence_pct) + " %");
    addPart(text, "wind " + fixed(thermal.wind_speed_kmh, 1) + " km/h from " +
                      fixed(thermal.wind_heading_deg, 0) + "\u00B0");
    addPart(text, "reported by " + reporter);
    return text;
}

} // namespace tarvo::exporter
