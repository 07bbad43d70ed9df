// The libcurl client and the gateway against stand-in services on
// 127.0.0.1, plain and TLS: every field arrives as the descriptions ask, and
// success, refusals, 429, slow answers and resets are told apart without a
// secret in anything shown.

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include "tests/weather/query.h"
#include "tests/weather/standin.h"
#include "weather/curl_client.h"
#include "weather/gateway.h"

namespace tarvo::weather {
namespace {

using test::queryOf;
using test::StandIn;

constexpr TimeMs t0 = 1'797'240'000'000;
const std::string secret = "Pa55+w/rd&x";

struct Seen {
    std::string path;
    std::map<std::string, std::string> query;
    std::map<std::string, std::string> headers;
};

std::vector<Seen> seen(const StandIn& standIn)
{
    std::vector<Seen> out;
    for (const std::string& line : standIn.requests()) {
        rapidjson::Document d;
        d.Parse(line.c_str());
        Seen s;
        s.path = d["path"].GetString();
        s.query = queryOf("?" + std::string(d["query"].GetString()));
        for (const auto& h : d["headers"].GetObject())
            s.headers[h.name.GetString()] = h.value.GetString();
        out.push_back(std::move(s));
    }
    return out;
}

Sample frame(TimeMs t, double speed, double gust, double dir)
{
    Sample s;
    s.time = t;
    s.wind_speed_kmh = speed;
    s.wind_gust_kmh = gust;
    s.wind_dir_deg = dir;
    s.temp_c = 21.5;
    s.humidity_pct = 45;
    s.pressure_hpa = 1002.5;
    return s;
}

// One window of two frames to each service through the real client.
void sendOneWindowEach(const StandIn& standIn, bool tls)
{
    const fanet::Address station{0x11, 0x1FE3};
    Gateway gateway(
        {{station,
          Service::Windy,
          {"f07f453a", secret},
          standIn.url("ok", "/api/v2/observation/update", tls)},
         {station, Service::Windguru, {"club_forclaz", secret}, standIn.url("ok", "/upload/api.php", tls)},
         {station,
          Service::WeatherUnderground,
          {"IFORCL12", secret},
          standIn.url("ok", "/weatherstation/updateweatherstation.php", tls)}});
    gateway.observe(station, frame(t0, 18, 25, 350));
    gateway.observe(station, frame(t0 + 30'000, 36, 50, 10));
    CurlClient client({5'000, 20'000, 16 * 1024, tls ? standIn.caFile() : "", {}});
    // Windguru's window closes after a minute, the others' after five.
    int sent = 0;
    for (TimeMs now : {t0 + 60'000, t0 + 300'000}) {
        for (const Job& job : gateway.due(now)) {
            const Outcome outcome = gateway.sendJob(client, job, [&] { return now; });
            EXPECT_EQ(outcome.kind, Outcome::Kind::Sent) << outcome.text;
            ++sent;
        }
    }
    EXPECT_EQ(sent, 3);
    for (const Counters& c : gateway.counters())
        EXPECT_EQ(c.sent, 1u) << c.service;

    const std::vector<Seen> requests = seen(standIn);
    ASSERT_EQ(requests.size(), 3u);
    const std::string measured = std::to_string((t0 + 30'000) / 1000);
    for (const Seen& r : requests) {
        if (r.path == "/ok/api/v2/observation/update") {
            // Windy: m/s, °C, %, Pa; the password only as a Bearer header.
            const std::map<std::string, std::string> expected{
                {"id", "f07f453a"}, {"ts", measured}, {"wind", "7.5"},    {"gust", "13.9"},
                {"winddir", "3"},   {"temp", "21.5"}, {"humidity", "45"}, {"pressure", "100250"}};
            EXPECT_EQ(r.query, expected);
            EXPECT_EQ(r.headers.at("authorization"), "Bearer " + secret);
        } else if (r.path == "/ok/upload/api.php") {
            // Windguru: knots over the window, its salt and hash.
            const std::string salt = r.query.at("salt");
            EXPECT_FALSE(salt.empty());
            const std::map<std::string, std::string> expected{
                {"uid", "club_forclaz"},
                {"salt", salt},
                {"hash", md5Hex(salt + "club_forclaz" + secret)},
                {"unixtime", measured},
                {"interval", "60"},
                {"wind_avg", "14.6"},
                {"wind_max", "27.0"},
                {"wind_min", "9.7"},
                {"wind_direction", "3"},
                {"temperature", "21.5"},
                {"rh", "45"},
                {"mslp", "1002.5"}};
            EXPECT_EQ(r.query, expected);
            EXPECT_FALSE(r.headers.count("authorization"));
        } else {
            // Weather Underground: imperial units, the key in its field.
            EXPECT_EQ(r.path, "/ok/weatherstation/updateweatherstation.php");
            const std::map<std::string, std::string> expected{
                {"action", "updateraw"}, {"ID", "IFORCL12"},
                {"PASSWORD", secret},    {"dateutc", "2026-12-14 09:20:30"},
                {"winddir", "3"},        {"windspeedmph", "16.8"},
                {"windgustmph", "31.1"}, {"tempf", "70.7"},
                {"humidity", "45"},      {"baromin", "29.60"}};
            EXPECT_EQ(r.query, expected);
        }
    }
}

TEST(StandInHttp, EveryFieldAndUnitArrivesPlain)
{
    sendOneWindowEach(StandIn("plain", false), false);
}

TEST(StandInHttp, EveryFieldAndUnitArrivesOverTls)
{
    sendOneWindowEach(StandIn("tls", true), true);
}

TEST(StandInHttp, AnUnknownAuthorityIsRefusedAndShownWithoutTheQuery)
{
    const StandIn standIn("tls-unknown", true);
    CurlClient client({5'000, 20'000, 16 * 1024, "", {}}); // the system's authorities only
    Report report;
    report.measured = t0;
    report.temp_c = 1;
    const Request request = buildRequest(Service::WeatherUnderground, report, {"IFORCL12", secret},
                                         standIn.url("ok", "/weatherstation/updateweatherstation.php", true));
    const Outcome outcome = send(client, request);
    EXPECT_EQ(outcome.kind, Outcome::Kind::Failed);
    EXPECT_NE(outcome.text.find(standIn.url("ok", "/weatherstation/updateweatherstation.php", true)),
              std::string::npos)
        << outcome.text;
    EXPECT_EQ(outcome.text.find(secret), std::string::npos);
    EXPECT_EQ(outcome.text.find('?'), std::string::npos);
    EXPECT_TRUE(standIn.requests().empty()); // nothing went over the unverified link
}

struct AnswerCase {
    const char* mode;
    Service service;
    Outcome::Kind kind;
    long retryAfter;
    const char* said; // in the outcome's text
};

TEST(StandInHttp, AnswersToldApart)
{
    const StandIn standIn("answers", false);
    using K = Outcome::Kind;
    const AnswerCase cases[] = {
        {"refuse", Service::Windy, K::Refused, 0, "HTTP 401 Provided password is invalid"},
        {"limit", Service::Windy, K::Limited, 120, "HTTP 429"},
        {"limit-header", Service::Windy, K::Limited, 30, "HTTP 429"},
        {"wu-refuse", Service::WeatherUnderground, K::Refused, 0, "INVALIDPASSWORDID"},
        {"busy", Service::Windguru, K::Failed, 0, "HTTP 503"},
        {"slow", Service::Windguru, K::Failed, 0, "timed out"},
        {"reset", Service::Windy, K::Failed, 0, "/reset/x"},
        {"big", Service::Windguru, K::Sent, 0, "HTTP 200 OKxxx"},
        {"redirect", Service::Windy, K::Refused, 0, "HTTP 302"},
    };
    // A short time-out, so that the slow answer is waited for only so long.
    CurlClient client({2'000, 2'000, 4 * 1024, "", {}});
    Report report;
    report.measured = t0;
    report.wind_avg_kmh = 10;
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.mode);
        const Outcome outcome =
            send(client, buildRequest(c.service, report, {"id", secret}, standIn.url(c.mode, "/x")));
        EXPECT_EQ(outcome.kind, c.kind);
        EXPECT_EQ(outcome.retryAfter_s, c.retryAfter);
        EXPECT_NE(outcome.text.find(c.said), std::string::npos) << outcome.text;
        EXPECT_EQ(outcome.text.find(secret), std::string::npos) << outcome.text;
        EXPECT_LT(outcome.text.size(), 400u);
    }
    // The redirect was not followed: the stand-in never saw its target.
    for (const Seen& r : seen(standIn))
        EXPECT_NE(r.path, "/ok/redirected");
}

TEST(StandInHttp, NobodyListening)
{
    std::string url;
    {
        const StandIn gone("gone", false);
        url = gone.url("ok", "/x");
    } // stopped: its port is closed now
    CurlClient client({2'000, 2'000, 4 * 1024, "", {}});
    Report report;
    report.measured = t0;
    report.temp_c = 3;
    const Outcome outcome =
        send(client, buildRequest(Service::WeatherUnderground, report, {"id", secret}, url));
    EXPECT_EQ(outcome.kind, Outcome::Kind::Failed);
    EXPECT_NE(outcome.text.find("127.0.0.1"), std::string::npos) << outcome.text;
    EXPECT_EQ(outcome.text.find(secret), std::string::npos);
}

} // namespace
} // namespace tarvo::weather
