#include "weather/request.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>

namespace tarvo::weather {

namespace {

constexpr double kmhPerMs = 3.6;
constexpr double kmhPerKnot = 1.852;
constexpr double kmhPerMph = 1.609344;
constexpr double hpaPerInHg = 33.8638866667;

// A number as the services read it: fixed point, no exponent, no locale.
std::string number(double value, int decimals)
{
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

class Query {
  public:
    explicit Query(std::string_view base) : url_(base)
    {
        separator_ = url_.find('?') == std::string::npos ? '?' : '&';
    }
    void add(std::string_view name, std::string_view value)
    {
        url_ += separator_;
        separator_ = '&';
        url_ += name;
        url_ += '=';
        url_ += percentEncode(value, true);
    }
    void add(std::string_view name, const std::optional<double>& value, double scale, int decimals)
    {
        if (value) add(name, number(*value * scale, decimals));
    }
    std::string url() && { return std::move(url_); }

  private:
    std::string url_;
    char separator_ = '?';
};

// 359.6° is north: 0, not 360.
std::string wholeDegrees(double deg)
{
    return std::to_string(static_cast<int>(std::lround(deg)) % 360);
}

std::string unixSeconds(TimeMs time)
{
    return std::to_string(time / 1000);
}

Request windy(const Report& r, const Account& account, std::string_view base)
{
    Query q(base);
    q.add("id", account.stationId);
    q.add("ts", unixSeconds(r.measured));
    q.add("wind", r.wind_avg_kmh, 1 / kmhPerMs, 1);
    q.add("gust", r.wind_max_kmh, 1 / kmhPerMs, 1);
    if (r.wind_dir_deg) q.add("winddir", wholeDegrees(*r.wind_dir_deg));
    q.add("temp", r.temp_c, 1, 1);
    q.add("humidity", r.humidity_pct, 1, 0);
    q.add("pressure", r.pressure_hpa, 100, 0);
    // The password goes in a header: a URL may be shown, a header never.
    return {Service::Windy, std::move(q).url(), {"Authorization: Bearer " + account.secret}};
}

Request windguru(const Report& r, const Account& account, std::string_view base, const SaltSource& saltSource)
{
    const std::string salt = saltSource();
    Query q(base);
    q.add("uid", account.stationId);
    q.add("salt", salt);
    q.add("hash", md5Hex(salt + account.stationId + account.secret));
    q.add("unixtime", unixSeconds(r.measured));
    q.add("interval", std::to_string(r.interval_s));
    q.add("wind_avg", r.wind_avg_kmh, 1 / kmhPerKnot, 1);
    q.add("wind_max", r.wind_max_kmh, 1 / kmhPerKnot, 1);
    q.add("wind_min", r.wind_min_kmh, 1 / kmhPerKnot, 1);
    if (r.wind_dir_deg) q.add("wind_direction", wholeDegrees(*r.wind_dir_deg));
    q.add("temperature", r.temp_c, 1, 1);
    q.add("rh", r.humidity_pct, 1, 0);
    q.add("mslp", r.pressure_hpa, 1, 1);
    return {Service::Windguru, std::move(q).url(), {}};
}

Request wunderground(const Report& r, const Account& account, std::string_view base)
{
    Query q(base);
    q.add("action", "updateraw");
    q.add("ID", account.stationId);
    q.add("PASSWORD", account.secret);
    q.add("dateutc", formatDateUtc(r.measured));
    if (r.wind_dir_deg) q.add("winddir", wholeDegrees(*r.wind_dir_deg));
    q.add("windspeedmph", r.wind_avg_kmh, 1 / kmhPerMph, 1);
    q.add("windgustmph", r.wind_max_kmh, 1 / kmhPerMph, 1);
    if (r.temp_c) q.add("tempf", number(*r.temp_c * 9 / 5 + 32, 1));
    q.add("humidity", r.humidity_pct, 1, 0);
    q.add("baromin", r.pressure_hpa, 1 / hpaPerInHg, 2);
    return {Service::WeatherUnderground, std::move(q).url(), {}};
}

} // namespace

std::string randomSalt()
{
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(generator()));
    return text;
}

Request buildRequest(Service service, const Report& report, const Account& account, std::string_view baseUrl,
                     const SaltSource& salt)
{
    switch (service) {
    case Service::Windy:
        return windy(report, account, baseUrl);
    case Service::Windguru:
        return windguru(report, account, baseUrl, salt);
    case Service::WeatherUnderground:
        break;
    }
    return wunderground(report, account, baseUrl);
}

std::string redactUrl(std::string_view url)
{
    url = url.substr(0, url.find_first_of("?#"));
    const auto scheme = url.find("://");
    if (scheme == std::string_view::npos) return std::string(url);
    const auto hostStart = scheme + 3;
    const auto pathStart = url.find('/', hostStart);
    const auto at = url.substr(0, pathStart).rfind('@');
    if (at == std::string_view::npos || at < hostStart) return std::string(url);
    return std::string(url.substr(0, hostStart)) + std::string(url.substr(at + 1));
}

std::string percentEncode(std::string_view text, bool spaceAsPlus)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' ||
            u == '.' || u == '_' || u == '~') {
            out += c;
        } else if (u == ' ' && spaceAsPlus) {
            out += '+';
        } else {
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 0xF];
        }
    }
    return out;
}

std::string formatDateUtc(TimeMs time)
{
    using namespace std::chrono;
    const sys_time<milliseconds> t{milliseconds{time}};
    const auto day = floor<days>(t);
    const year_month_day ymd{day};
    const hh_mm_ss hms{floor<seconds>(t - day)};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                  static_cast<int>(hms.seconds().count()));
    return text;
}

} // namespace tarvo::weather
