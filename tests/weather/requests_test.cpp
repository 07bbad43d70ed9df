// Each service's request, field by field and unit by unit, as its published
// description asks (docs/weather.md); the answers judged; secrets kept out
// of everything that may be shown.

#include <gtest/gtest.h>

#include <set>

#include "tests/weather/query.h"
#include "weather/outcome.h"
#include "weather/request.h"

namespace tarvo::weather {
namespace {

using test::queryOf;

// 2026-12-14T10:32:35Z
constexpr TimeMs measured = 1'797'244'355'000;

Report fullReport()
{
    Report r;
    r.measured = measured;
    r.interval_s = 60;
    r.frames = 3;
    r.wind_avg_kmh = 18.52; // 5.144 m/s, 10 kn, 11.51 mph
    r.wind_max_kmh = 37.04; // 10.289 m/s, 20 kn, 23.02 mph
    r.wind_min_kmh = 9.26;  // 5 kn
    r.wind_dir_deg = 359.6; // rounds to north
    r.temp_c = -3.5;        // 25.7 °F
    r.humidity_pct = 82;
    r.pressure_hpa = 1013.25; // 101325 Pa, 29.92 inHg
    return r;
}

const Account account{"club forclaz", "s3cr3t&key"};

TEST(Requests, WindyV2)
{
    const Request r = buildRequest(Service::Windy, fullReport(), account, rules(Service::Windy).defaultUrl);
    EXPECT_TRUE(r.url.starts_with("https://stations.windy.com/api/v2/observation/update?"));
    const std::map<std::string, std::string> expected{
        {"id", "club forclaz"}, {"ts", "1797244355"}, {"wind", "5.1"},    {"gust", "10.3"},
        {"winddir", "0"},       {"temp", "-3.5"},     {"humidity", "82"}, {"pressure", "101325"}};
    EXPECT_EQ(queryOf(r.url), expected);
    // The password as a Bearer header, never in the URL.
    EXPECT_EQ(r.headers, std::vector<std::string>{"Authorization: Bearer s3cr3t&key"});
    EXPECT_EQ(r.url.find("s3cr3t"), std::string::npos);
}

TEST(Requests, WindguruWithAFreshSaltAndItsHash)
{
    int calls = 0;
    const auto salt = [&calls] { return "salt" + std::to_string(++calls); };
    const Request r =
        buildRequest(Service::Windguru, fullReport(), account, rules(Service::Windguru).defaultUrl, salt);
    EXPECT_TRUE(r.url.starts_with("http://www.windguru.cz/upload/api.php?"));
    const std::map<std::string, std::string> expected{
        {"uid", "club forclaz"},    {"salt", "salt1"},   {"hash", md5Hex("salt1club forclazs3cr3t&key")},
        {"unixtime", "1797244355"}, {"interval", "60"},  {"wind_avg", "10.0"},
        {"wind_max", "20.0"},       {"wind_min", "5.0"}, {"wind_direction", "0"},
        {"temperature", "-3.5"},    {"rh", "82"},        {"mslp", "1013.2"}};
    EXPECT_EQ(queryOf(r.url), expected);
    EXPECT_EQ(r.url.find("s3cr3t"), std::string::npos);
    EXPECT_TRUE(r.headers.empty());
    // Every request its own salt, and so its own hash.
    const Request again = buildRequest(Service::Windguru, fullReport(), account, "http://relay/wg", salt);
    EXPECT_EQ(queryOf(again.url)["salt"], "salt2");
    EXPECT_NE(queryOf(again.url)["hash"], queryOf(r.url)["hash"]);
    EXPECT_NE(randomSalt(), randomSalt());
}

TEST(Requests, WeatherUndergroundInImperialUnits)
{
    const Request r = buildRequest(Service::WeatherUnderground, fullReport(), account,
                                   rules(Service::WeatherUnderground).defaultUrl);
    EXPECT_TRUE(r.url.starts_with(
        "https://weatherstation.wunderground.com/weatherstation/updateweatherstation.php?action=updateraw&"));
    const std::map<std::string, std::string> expected{
        {"action", "updateraw"},    {"ID", "club forclaz"},
        {"PASSWORD", "s3cr3t&key"}, {"dateutc", "2026-12-14 10:32:35"},
        {"winddir", "0"},           {"windspeedmph", "11.5"},
        {"windgustmph", "23.0"},    {"tempf", "25.7"},
        {"humidity", "82"},         {"baromin", "29.92"}};
    EXPECT_EQ(queryOf(r.url), expected);
    // As the description writes it: the space as '+', the colons escaped.
    EXPECT_NE(r.url.find("dateutc=2026-12-14+10%3A32%3A35"), std::string::npos);
}

TEST(Requests, OnlyWhatTheStationHasIsSent)
{
    Report r;
    r.measured = measured;
    r.interval_s = 300;
    r.temp_c = 20;
    for (const Service service : {Service::Windy, Service::Windguru, Service::WeatherUnderground}) {
        std::set<std::string> names;
        for (const auto& [name, value] : queryOf(buildRequest(service, r, account, "http://x/").url))
            names.insert(name);
        const std::set<std::string> expected =
            service == Service::Windy ? std::set<std::string>{"id", "ts", "temp"}
            : service == Service::Windguru
                ? std::set<std::string>{"uid", "salt", "hash", "unixtime", "interval", "temperature"}
                : std::set<std::string>{"action", "ID", "PASSWORD", "dateutc", "tempf"};
        EXPECT_EQ(names, expected) << rules(service).name;
    }
}

TEST(Requests, Md5AsPublished)
{
    // RFC 1321's vectors and Windguru's own example.
    EXPECT_EQ(md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_TRUE(md5Hex("20180214171400stationXYsupersecret").starts_with("c9441d30280f4f6f4946"));
}

TEST(Requests, RedactedUrlsShowNoQueryNorUser)
{
    const std::pair<const char*, const char*> cases[] = {
        {"https://h.example/a/b?PASSWORD=x&ID=y", "https://h.example/a/b"},
        {"http://user:pw@h.example:8080/p?q#f", "http://h.example:8080/p"},
        {"https://h.example/p#frag?x", "https://h.example/p"},
        {"https://h.example", "https://h.example"},
        {"http://h.example/a@b?k=1", "http://h.example/a@b"},
    };
    for (const auto& [url, shown] : cases)
        EXPECT_EQ(redactUrl(url), shown) << url;
}

TEST(Requests, DatesInUtc)
{
    EXPECT_EQ(formatDateUtc(0), "1970-01-01 00:00:00");
    EXPECT_EQ(formatDateUtc(951'825'599'999), "2000-02-29 11:59:59");
}

struct JudgeCase {
    Service service;
    Answer answer;
    Outcome::Kind kind;
    long retryAfter;
};

TEST(Outcomes, EachServiceJudgedByItsOwnWord)
{
    using K = Outcome::Kind;
    const JudgeCase cases[] = {
        {Service::Windy, {200, "{\"result\":\"ok\"}", {}, ""}, K::Sent, 0},
        {Service::Windy, {401, "Provided password is invalid", {}, ""}, K::Refused, 0},
        {Service::Windy, {429, "{\"message\":\"too soon\",\"retry_after\": 240}", {}, ""}, K::Limited, 240},
        {Service::Windy, {429, "", 90L, ""}, K::Limited, 90},
        {Service::Windy, {429, "{\"retry_after\":99999999}", {}, ""}, K::Limited, 86'400},
        {Service::Windy, {503, "busy", {}, ""}, K::Failed, 0},
        {Service::Windy, {0, "", {}, "Connection reset by peer"}, K::Failed, 0},
        {Service::WeatherUnderground, {200, "success\n", {}, ""}, K::Sent, 0},
        {Service::WeatherUnderground,
         {200, "INVALIDPASSWORDID|Password or key and/or id are incorrect", {}, ""},
         K::Refused,
         0},
        {Service::Windguru, {200, "OK", {}, ""}, K::Sent, 0},
        {Service::Windguru, {200, "Error: wrong hash", {}, ""}, K::Refused, 0},
        {Service::Windguru, {302, "", {}, ""}, K::Refused, 0},
    };
    for (const JudgeCase& c : cases) {
        SCOPED_TRACE(c.answer.body + c.answer.error);
        const Outcome o = judge(c.service, c.answer);
        EXPECT_EQ(o.kind, c.kind);
        EXPECT_EQ(o.retryAfter_s, c.retryAfter);
        EXPECT_FALSE(o.text.empty());
    }
    // What a service says is shown on one short line.
    const Outcome o = judge(Service::Windy, {400, std::string(500, 'x') + "\nsecond\x1b[2J", {}, ""});
    EXPECT_LE(o.text.size(), 130u);
    EXPECT_EQ(o.text.find('\n'), std::string::npos);
}

} // namespace
} // namespace tarvo::weather
