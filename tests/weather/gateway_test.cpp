// The gateway under a fake clock: a simulated hour gives each service the
// expected windows at the expected times, none too often; implausible values
// never go out; a silent station sends nothing and comes back; 429 and stale
// reports; counters without secrets.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

#include "tests/weather/query.h"
#include "weather/gateway.h"

namespace tarvo::weather {
namespace {

using test::queryOf;

constexpr TimeMs t0 = 1'797'240'000'000; // 2026-12-14T09:20:00Z
constexpr fanet::Address alpha{0x11, 0x1FE3};
constexpr fanet::Address bravo{0x11, 0x02B5};

struct Sent {
    TimeMs at;
    Request request;
};

// Answers every request as `answer` says (success by default) and keeps them.
class FakeClient final : public HttpClient {
  public:
    explicit FakeClient(const TimeMs& now) : now_(now) {}
    Answer get(const Request& request) override
    {
        sent.push_back({now_, request});
        if (answer) return answer(request);
        return {200, request.service == Service::WeatherUnderground ? "success\n" : "OK", {}, ""};
    }
    std::vector<Sent> to(Service service, const std::string& id) const
    {
        std::vector<Sent> out;
        for (const Sent& s : sent) {
            const auto q = queryOf(s.request.url);
            const auto field = service == Service::Windy ? "id" : service == Service::Windguru ? "uid" : "ID";
            if (s.request.service == service && q.count(field) && q.at(field) == id) out.push_back(s);
        }
        return out;
    }
    std::vector<Sent> sent;
    std::function<Answer(const Request&)> answer;

  private:
    const TimeMs& now_;
};

struct Frame {
    fanet::Address station;
    Sample sample;
    bool plausibleWind = true;
};

// One second after another: the frames of that second, then what is due.
class Simulation {
  public:
    explicit Simulation(std::vector<Route> routes)
        : gateway(std::move(routes), [this] { return "salt" + std::to_string(++salts_); }), client(now)
    {
    }
    void run(const std::vector<Frame>& frames, TimeMs until)
    {
        std::size_t next = 0;
        for (now = t0; now <= until; now += 1000) {
            while (next < frames.size() && frames[next].sample.time <= now) {
                gateway.observe(frames[next].station, frames[next].sample);
                ++next;
            }
            for (const Job& job : gateway.due(now))
                gateway.sendJob(client, job, [this] { return now; });
        }
    }
    Gateway gateway;
    TimeMs now = t0;
    FakeClient client;

  private:
    int salts_ = 0;
};

Route route(fanet::Address station, Service service, const std::string& id)
{
    return {station, service, {id, "pw-" + id}, ""};
}

Sample windFrame(TimeMs t, double speed, double gust, double dir)
{
    Sample s;
    s.time = t;
    s.wind_speed_kmh = speed;
    s.wind_gust_kmh = gust;
    s.wind_dir_deg = dir;
    s.temp_c = 10 + static_cast<double>((t - t0) / 60'000) * 0.1;
    s.humidity_pct = 60;
    s.pressure_hpa = 1013;
    return s;
}

// Alpha every 40 s from t0 + 10 s for the hour; every seventh frame says a
// humidity of 102 %, every eleventh a gust below its speed.
std::vector<Frame> alphaHour()
{
    std::vector<Frame> frames;
    for (int i = 0; i * 40 + 10 <= 3600; ++i) {
        const TimeMs t = t0 + (i * 40 + 10) * 1000LL;
        const double speed = 10 + (i % 5) * 2.0;
        Frame f{alpha, windFrame(t, speed, speed + 8, 200 + (i % 3) * 10.0)};
        if (i % 7 == 3) f.sample.humidity_pct = 102;
        if (i % 11 == 5) {
            f.sample.wind_gust_kmh = speed - 4;
            f.plausibleWind = false;
        }
        frames.push_back(f);
    }
    return frames;
}

// Each report sent covers the frames received since the one before it went
// out: its time is the last of them and its speed their mean.
void expectWindows(const std::vector<Sent>& sent, const std::vector<Frame>& frames, TimeMs interval,
                   const char* timeField, const char* speedField, double kmhPerUnit)
{
    TimeMs from = 0;
    for (std::size_t k = 0; k < sent.size(); ++k) {
        SCOPED_TRACE("report " + std::to_string(k));
        if (k > 0) {
            EXPECT_GE(sent[k].at - sent[k - 1].at, interval); // never too often
        }
        double sum = 0;
        int n = 0;
        TimeMs last = 0;
        for (const Frame& f : frames) {
            if (f.sample.time <= from || f.sample.time > sent[k].at) continue;
            last = f.sample.time;
            if (f.plausibleWind) {
                sum += *f.sample.wind_speed_kmh;
                ++n;
            }
        }
        const auto q = queryOf(sent[k].request.url);
        EXPECT_EQ(q.at(timeField), std::to_string(last / 1000));
        if (n == 0) {
            EXPECT_FALSE(q.count(speedField)); // its one frame's wind was withheld
        } else {
            EXPECT_NEAR(std::stod(q.at(speedField)), sum / n / kmhPerUnit, 0.051);
        }
        from = sent[k].at;
    }
}

TEST(GatewayHour, EachServiceGetsItsWindowsAtItsPace)
{
    Simulation sim({route(alpha, Service::Windy, "wy-alpha"), route(alpha, Service::Windguru, "wg-alpha"),
                    route(alpha, Service::WeatherUnderground, "wu-alpha")});
    const std::vector<Frame> frames = alphaHour();
    sim.run(frames, t0 + 3600 * 1000);

    const auto windy = sim.client.to(Service::Windy, "wy-alpha");
    const auto windguru = sim.client.to(Service::Windguru, "wg-alpha");
    const auto wu = sim.client.to(Service::WeatherUnderground, "wu-alpha");
    // Windows open with the first frame (t0 + 10 s) and close an interval later.
    ASSERT_EQ(windy.size(), 11u);
    EXPECT_EQ(windy.front().at, t0 + 310'000);
    EXPECT_EQ(windguru.size(), 59u);
    EXPECT_EQ(windguru.front().at, t0 + 70'000);
    EXPECT_EQ(wu.size(), 11u);
    expectWindows(windy, frames, 300'000, "ts", "wind", 3.6);
    expectWindows(windguru, frames, 60'000, "unixtime", "wind_avg", 1.852);

    // No implausible value went out; each was counted on every route.
    for (const Sent& s : sim.client.sent) {
        const auto q = queryOf(s.request.url);
        for (const char* field : {"humidity", "rh"}) {
            if (q.count(field)) {
                EXPECT_EQ(q.at(field), "60");
            }
        }
    }
    int withheld = 0;
    for (const Frame& f : frames)
        withheld += (f.sample.humidity_pct == 102.0) + (f.plausibleWind ? 0 : 3);
    for (const Counters& c : sim.gateway.counters()) {
        EXPECT_EQ(c.withheld, static_cast<std::uint64_t>(withheld)) << c.service;
        EXPECT_EQ(c.failed + c.refused + c.stale, 0u);
    }
    const Counters windyCounters = sim.gateway.counters()[0];
    EXPECT_EQ(windyCounters.sent, 11u);
    EXPECT_EQ(windyCounters.source, "11:1FE3");
    EXPECT_EQ(windyCounters.service, "windy");
    EXPECT_EQ(windyCounters.stationId, "wy-alpha");
    EXPECT_EQ(*windyCounters.lastSent, windy.back().at);
    EXPECT_EQ(*windyCounters.lastMeasured / 1000, std::stoll(queryOf(windy.back().request.url).at("ts")));
    EXPECT_EQ(windyCounters.lastAnswer, "HTTP 200 OK");
}

TEST(GatewayHour, ASilentStationSendsNothingThenComesBack)
{
    Simulation sim({route(bravo, Service::Windguru, "wg-bravo"), route(bravo, Service::Windy, "wy-bravo")});
    std::vector<Frame> frames;
    // Heard for 20 minutes, silent for 20, heard again for 20.
    for (int s = 0; s <= 3600; s += 30)
        if (s < 1200 || s >= 2400) frames.push_back({bravo, windFrame(t0 + s * 1000LL, 12, 20, 90)});
    sim.run(frames, t0 + 3600 * 1000);

    for (const Service service : {Service::Windguru, Service::Windy}) {
        const TimeMs interval = rules(service).interval_ms;
        const auto sent = sim.client.to(service, service == Service::Windguru ? "wg-bravo" : "wy-bravo");
        SCOPED_TRACE(std::string(rules(service).name));
        ASSERT_FALSE(sent.empty());
        const TimeMs lastHeard = t0 + 1170'000;
        const TimeMs back = t0 + 2400'000;
        for (const Sent& s : sent) {
            // Nothing while silent but the window that held its last frames.
            EXPECT_FALSE(s.at > lastHeard + interval && s.at < back + interval) << (s.at - t0) / 1000;
        }
        // It came back: the first report one interval after its first new frame.
        const auto first =
            std::find_if(sent.begin(), sent.end(), [&](const Sent& s) { return s.at >= back; });
        ASSERT_NE(first, sent.end());
        EXPECT_EQ(first->at, back + interval);
        EXPECT_EQ(queryOf(first->request.url).count("ts") ? queryOf(first->request.url).at("ts")
                                                          : queryOf(first->request.url).at("unixtime"),
                  std::to_string((back + interval) / 1000));
    }
}

TEST(Gateway, TooManyRequestsHoldsTheStationBackAsToldAndCounts)
{
    Simulation sim({route(alpha, Service::Windy, "wy-alpha")});
    sim.client.answer = [&sim](const Request&) -> Answer {
        if (sim.client.sent.size() == 1) return {429, "{\"retry_after\": 900}", {}, ""};
        return {200, "{}", {}, ""};
    };
    sim.run(alphaHour(), t0 + 3600 * 1000);
    const auto& sent = sim.client.sent;
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[0].at, t0 + 310'000);
    EXPECT_EQ(sent[1].at, t0 + 1210'000); // 900 s after the refusal, not 300
    const Counters c = sim.gateway.counters()[0];
    EXPECT_EQ(c.refused, 1u);
    EXPECT_EQ(c.sent, sent.size() - 1);
}

TEST(Gateway, FailuresAreNotReplayedAndStaleReportsNeverGoOut)
{
    TimeMs now = t0;
    FakeClient client(now);
    client.answer = [](const Request&) { return Answer{0, "", {}, "Connection reset by peer"}; };
    Gateway gateway({route(alpha, Service::Windguru, "wg")});
    gateway.observe(alpha, windFrame(t0, 10, 12, 90));
    std::vector<Job> jobs = gateway.due(t0 + 60'000);
    ASSERT_EQ(jobs.size(), 1u);
    // While one is out, no second job for the route.
    EXPECT_TRUE(gateway.due(t0 + 120'000).empty());
    now = t0 + 60'000;
    EXPECT_EQ(gateway.sendJob(client, jobs[0], [&] { return now; }).kind, Outcome::Kind::Failed);
    // The failed report is gone: the next window holds only new frames.
    gateway.observe(alpha, windFrame(t0 + 90'000, 30, 40, 90));
    jobs = gateway.due(t0 + 120'000);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(queryOf(jobs[0].request.url).at("wind_avg"), "16.2"); // 30 km/h alone
    // A report that waited longer than its service takes is dropped unsent.
    now = t0 + 90'000 + rules(Service::Windguru).maxAge_ms + 1;
    const std::size_t before = client.sent.size();
    EXPECT_EQ(gateway.sendJob(client, jobs[0], [&] { return now; }).kind, Outcome::Kind::Stale);
    EXPECT_EQ(client.sent.size(), before);
    const Counters c = gateway.counters()[0];
    EXPECT_EQ(c.failed, 1u);
    EXPECT_EQ(c.stale, 1u);
    EXPECT_EQ(c.sent, 0u);
    EXPECT_NE(c.lastAnswer.find("Connection reset by peer"), std::string::npos);
}

TEST(Gateway, SecretsStayOutOfCountersEvenWhenEchoed)
{
    TimeMs now = t0;
    FakeClient client(now);
    client.answer = [](const Request&) { return Answer{400, "bad PASSWORD=pw-wu (pw-wu)", {}, ""}; };
    Gateway gateway({route(alpha, Service::WeatherUnderground, "wu")});
    gateway.observe(alpha, windFrame(t0, 10, 12, 90));
    now = t0 + 300'000;
    for (const Job& job : gateway.due(now))
        gateway.sendJob(client, job, [&] { return now; });
    ASSERT_EQ(client.sent.size(), 1u);
    const Counters c = gateway.counters()[0];
    EXPECT_EQ(c.refused, 1u);
    EXPECT_EQ(c.lastAnswer.find("pw-wu"), std::string::npos) << c.lastAnswer;
    EXPECT_NE(c.lastAnswer.find("HTTP 400"), std::string::npos);
}

TEST(Gateway, OwnWeatherAndOtherStationsKeepApart)
{
    TimeMs now = t0;
    FakeClient client(now);
    Gateway gateway({{std::nullopt, Service::Windy, {"own", "pw"}, "http://127.0.0.1:9/w"},
                     route(alpha, Service::Windy, "a")});
    Sample own = windFrame(t0, 5, 6, 0);
    gateway.observe(std::nullopt, own);
    gateway.observe(bravo, windFrame(t0, 50, 60, 0)); // nobody's route
    const auto jobs = gateway.due(t0 + 300'000);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_TRUE(jobs[0].request.url.starts_with("http://127.0.0.1:9/w?id=own&"));
    EXPECT_EQ(gateway.counters()[0].source, "own");
}

} // namespace
} // namespace tarvo::weather
