#include "send/station_broadcasts.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <sstream>
#include <system_error>

#include "journal/record_fields.h"
#include "os/utf8_path.h"

namespace tarvo::send {

namespace {

// Weather files are a few hundred bytes; anything far larger is not one.
constexpr std::uintmax_t longestWeatherFile = 64 * 1024;

} // namespace

std::variant<WeatherFileValues, std::string> readWeatherValues(const std::string& path,
                                                               std::chrono::seconds maxAge)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path file = os::pathFromUtf8(path, error);
    const fs::file_time_type written = error ? fs::file_time_type() : fs::last_write_time(file, error);
    if (error) return "the weather file " + path + " cannot be read: " + error.message();
    const auto age = fs::file_time_type::clock::now() - written;
    if (age > maxAge)
        return "the weather file " + path + " is older than " + std::to_string(maxAge.count() / 60) +
               " minutes; its weather is not sent";
    const std::uintmax_t size = fs::file_size(file, error);
    if (error || size > longestWeatherFile) return "the weather file " + path + " is not a small JSON object";
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in) return "the weather file " + path + " cannot be read";

    rapidjson::Document document;
    const std::string json = text.str();
    document.Parse(json.data(), json.size());
    if (document.HasParseError())
        return "the weather file " + path +
               " is not JSON: " + rapidjson::GetParseError_En(document.GetParseError());
    if (!document.IsObject()) return "the weather file " + path + " is not a JSON object";
    const rapidjson::Value& object = document;
    std::string wrong;
    const auto number = [&](std::string_view name) -> std::optional<double> {
        const auto member = object.FindMember(rapidjson::StringRef(name.data(), name.size()));
        if (member == object.MemberEnd() || member->value.IsNull()) return std::nullopt;
        if (!member->value.IsNumber()) {
            wrong = name;
            return std::nullopt;
        }
        return member->value.GetDouble();
    };

    // Named as a service record's members are.
    namespace fields = journal::fields;
    WeatherFileValues values;
    values.lat = number(fields::position::lat.name);
    values.lon = number(fields::position::lon.name);
    fields::forEach(fields::service::weather,
                    [&](const auto& field) { values.weather.*field.member = number(field.name); });
    if (!wrong.empty()) return "the weather file " + path + ": \"" + wrong + "\" is not a number";
    values.written = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
        std::chrono::file_clock::to_sys(written));
    return values;
}

std::variant<fanet::ServiceReport, std::string>
readWeatherFile(const std::string& path, std::optional<fanet::Position> station, std::chrono::seconds maxAge)
{
    auto read = readWeatherValues(path, maxAge);
    if (auto* problem = std::get_if<std::string>(&read)) return std::move(*problem);
    const WeatherFileValues& values = std::get<WeatherFileValues>(read);
    const fanet::Service& weather = values.weather;
    const auto& lat = values.lat;
    const auto& lon = values.lon;
    fanet::ServiceReport report;
    report.temperatureCelsius = weather.temp_c;
    report.windKmh = weather.wind_speed_kmh;
    report.humidityPercent = weather.humidity_pct;
    report.pressureHpa = weather.pressure_hpa;
    report.chargePercent = weather.battery_pct;
    if (lat && lon && std::abs(*lat) <= 90 && std::abs(*lon) <= 180) {
        report.latitude = lat;
        report.longitude = lon;
    } else if (lat || lon) {
        return "the weather file " + path + ": \"lat\" and \"lon\" are not a position";
    } else if (station) {
        report.latitude = station->lat_deg;
        report.longitude = station->lon_deg;
    } else {
        return "the weather file " + path + " has no \"lat\" and \"lon\", and no --station was given";
    }
    if (report.windKmh) {
        report.windHeadingDegrees = weather.wind_heading_deg.value_or(0);
        report.gustsKmh = weather.wind_gust_kmh.value_or(*report.windKmh);
    }
    if (!report.temperatureCelsius && !report.windKmh && !report.humidityPercent && !report.pressureHpa &&
        !report.chargePercent)
        return "the weather file " + path + " holds no weather value";
    return report;
}

StationBroadcasts::StationBroadcasts(Options options, Sender& sender, Report report)
    : options_(std::move(options)), sender_(sender), report_(std::move(report))
{
}

void StationBroadcasts::tick(SteadyMs now)
{
    if (options_.name && (!nextName_ || now >= *nextName_)) {
        nextName_ = now + options_.nameEveryMs;
        if (!sender_.holds("name")) sender_.enqueue(*options_.name);
    }
    if (options_.weatherFile.empty() || (nextWeather_ && now < *nextWeather_)) return;
    nextWeather_ = now + options_.weatherEveryMs;
    auto read = readWeatherFile(options_.weatherFile, options_.station, options_.weatherMaxAge);
    if (auto* problem = std::get_if<std::string>(&read)) {
        if (*problem != reported_) report_(*problem);
        reported_ = std::move(*problem);
        return;
    }
    if (!reported_.empty()) report_("the weather file " + options_.weatherFile + " is good again");
    reported_.clear();
    auto frame = weatherFrame(std::get<fanet::ServiceReport>(read));
    if (auto* outgoing = std::get_if<Outgoing>(&frame); outgoing && !sender_.holds("weather"))
        sender_.enqueue(std::move(*outgoing));
}

} // namespace tarvo::send
