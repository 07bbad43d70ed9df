#include "flightapps/gpsd_report.h"

#include <rapidjson/document.h>

#include <cmath>

#include "utc/iso_time.h"

namespace tarvo::flightapps::gpsd {

namespace {

std::optional<double> number(const rapidjson::Value& object, const char* name, double low, double high)
{
    const auto found = object.FindMember(name);
    if (found == object.MemberEnd() || !found->value.IsNumber()) return std::nullopt;
    const double value = found->value.GetDouble();
    if (!std::isfinite(value) || value < low || value > high) return std::nullopt;
    return value;
}

} // namespace

std::optional<Tpv> parseTpv(std::string_view line)
{
    rapidjson::Document document;
    document.Parse<rapidjson::kParseStopWhenDoneFlag>(line.data(), line.size());
    if (document.HasParseError() || !document.IsObject()) return std::nullopt;
    const auto type = document.FindMember("class");
    if (type == document.MemberEnd() || !type->value.IsString() ||
        std::string_view(type->value.GetString(), type->value.GetStringLength()) != "TPV")
        return std::nullopt;
    Tpv tpv;
    if (const auto mode = number(document, "mode", 0, 3)) tpv.mode = static_cast<int>(*mode);
    tpv.lat_deg = number(document, "lat", -90, 90);
    tpv.lon_deg = number(document, "lon", -180, 180);
    tpv.alt_m = number(document, "altMSL", -1000, 100000);
    if (!tpv.alt_m) tpv.alt_m = number(document, "alt", -1000, 100000);
    tpv.speed_ms = number(document, "speed", 0, 2000);
    tpv.track_deg = number(document, "track", 0, 360);
    tpv.climb_ms = number(document, "climb", -1000, 1000);
    const auto time = document.FindMember("time");
    if (time != document.MemberEnd() && time->value.IsString())
        tpv.time =
            record::parseIsoTime(std::string_view(time->value.GetString(), time->value.GetStringLength()));
    return tpv;
}

std::optional<OwnPosition> ownPosition(const Tpv& tpv)
{
    if (tpv.mode < 2 || !tpv.lat_deg || !tpv.lon_deg) return std::nullopt;
    OwnPosition own;
    own.lat_deg = *tpv.lat_deg;
    own.lon_deg = *tpv.lon_deg;
    if (tpv.mode == 3) own.alt_m = tpv.alt_m; // a 2D fix's altitude is not measured
    own.speed_ms = tpv.speed_ms;
    own.track_deg = tpv.track_deg;
    own.climb_ms = tpv.mode == 3 ? tpv.climb_ms : std::nullopt;
    return own;
}

} // namespace tarvo::flightapps::gpsd
