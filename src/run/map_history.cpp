#include "run/map_history.h"

#include <charconv>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "store/coverage_cache.h"
#include "store/coverage_geojson.h"
#include "store/coverage_query.h"
#include "store/history_json.h"
#include "store/logbook.h"
#include "utc/iso_time.h"
#include "json/writer.h"

namespace tarvo::run {

namespace {

constexpr record::TimeMs dayMs = 86'400'000;
// Requests waiting for the reader at the most; more are answered 503.
constexpr std::size_t queueLimit = 16;
// The most positions one /api/history answer gives (some 1.5 MB of JSON);
// the page asks for the rest from next_ms.
constexpr std::size_t historyLimit = 20'000;
// The longest period one /api/history request may ask for.
constexpr record::TimeMs historySpanMs = dayMs;
// How often an idle reader looks whether the all-time coverage is due to be
// read again.
constexpr auto idleCheck = std::chrono::minutes(1);
constexpr auto retryAfter = std::chrono::seconds(5);
// What a live run stores as the station that heard a record: its own.
constexpr const char* ownStation = "";

http::HistoryAnswer errorAnswer(int status, const std::string& text)
{
    std::string body;
    json::Writer w(body);
    w.beginObject();
    w.string("error", text);
    w.endObject();
    return {status, std::move(body)};
}

// Milliseconds since 1970, or an ISO time.
std::optional<record::TimeMs> parseTime(const std::string& text)
{
    record::TimeMs ms = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), ms);
    if (!text.empty() && ec == std::errc() && end == text.data() + text.size()) return ms;
    return record::parseIsoTime(text);
}

record::TimeMs wallClock()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

class StoreHistory final : public MapHistory {
  public:
    StoreHistory(std::unique_ptr<store::Store> store, std::optional<record::Station> station)
        : store_(std::move(store)), station_(station)
    {
        if (station_) allTime_.emplace(ownStation, *station_);
        thread_ = std::thread([this] { run(); });
    }
    ~StoreHistory() override { stop(); }

    http::HistoryHandler handler() override
    {
        return [this](const http::Request& request, http::HistoryReply reply) {
            {
                std::lock_guard lock(mutex_);
                if (!stopping_ && jobs_.size() < queueLimit) {
                    jobs_.push_back({request.path, request.query, std::move(reply)});
                    wake_.notify_one();
                    return;
                }
            }
            reply(errorAnswer(503, "the store's reader is busy; try again"));
        };
    }

    void stop() override
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable()) thread_.join();
        std::deque<Job> left;
        {
            std::lock_guard lock(mutex_);
            left.swap(jobs_);
        }
        for (Job& job : left)
            job.reply(errorAnswer(503, "the run is ending"));
    }

  private:
    struct Job {
        std::string path, query;
        http::HistoryReply reply;
    };

    // Requests first; between them, a part of the all-time coverage's full
    // read when one is due (at the start, then every few hours).
    void run()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            const bool reading = allTime_ && allTime_->due(wallClock());
            if (!reading) wake_.wait_for(lock, idleCheck, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;
            if (jobs_.empty()) {
                if (!reading) continue;
                lock.unlock();
                std::string error;
                const bool failed = !allTime_->read(*store_, wallClock(), error) && !error.empty();
                lock.lock();
                readError_ = failed ? error : "";
                // A store that cannot be read now is tried again a little later, not at once.
                if (failed) wake_.wait_for(lock, retryAfter, [this] { return stopping_ || !jobs_.empty(); });
                continue;
            }
            Job job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job.reply(answer(job.path, job.query, wallClock()));
            lock.lock();
        }
    }

    http::HistoryAnswer answer(const std::string& path, const std::string& query, record::TimeMs now)
    {
        if (path == "/api/logbook") return logbook(query, now);
        if (path == "/api/coverage") return coverage(query, now);
        return history(query);
    }

    // ?date=YYYY-MM-DD (UTC), today without one.
    http::HistoryAnswer logbook(const std::string& query, record::TimeMs now)
    {
        const std::string day =
            http::queryParameter(query, "date").value_or(record::formatIsoTime(now).substr(0, 10));
        const auto from = day.size() == 10 ? record::parseIsoTime(day + "T00:00:00Z") : std::nullopt;
        if (!from) return errorAnswer(400, "date: not a day like 2026-12-13");
        std::string error;
        const auto flights = store::logbook(*store_, *from, *from + dayMs, station_, error);
        if (!flights) return errorAnswer(500, error);
        return {200, store::logbookJson(*flights, day)};
    }

    // ?period=24h (the default) or all.
    http::HistoryAnswer coverage(const std::string& query, record::TimeMs now)
    {
        if (!station_)
            return errorAnswer(404, "coverage needs the station's position: start the run with --station");
        const std::string period = http::queryParameter(query, "period").value_or("24h");
        if (period != "24h" && period != "all") return errorAnswer(400, "period: 24h or all");
        std::string error;
        const auto coverage =
            period == "all" ? allTime_->allTime(*store_, now, error)
                            : store::stationCoverage(*store_, ownStation, *station_, now - dayMs, now, error);
        if (!coverage && error.empty()) {
            // The first full read is still under way, a part between requests.
            const record::TimeMs upTo = allTime_->readUpTo();
            std::string text = "the coverage of all time is still being read";
            if (upTo > 0) text += " (up to " + record::formatIsoTime(upTo).substr(0, 10) + ")";
            if (!readError_.empty()) text += ": " + readError_;
            return errorAnswer(503, text + "; try again shortly");
        }
        if (!coverage) return errorAnswer(500, error);
        return {200, store::coverageGeoJson(*coverage, period.c_str())};
    }

    // ?from=&to= (milliseconds since 1970 or ISO times), a day at the most.
    http::HistoryAnswer history(const std::string& query)
    {
        const auto from = parseTime(http::queryParameter(query, "from").value_or(""));
        const auto to = parseTime(http::queryParameter(query, "to").value_or(""));
        if (!from || !to || *to <= *from)
            return errorAnswer(400, "from and to: times (ms since 1970 or ISO), from before to");
        if (*to - *from > historySpanMs) return errorAnswer(400, "from and to: a day apart at the most");
        std::vector<store::StoredPosition> positions;
        std::optional<record::TimeMs> next;
        std::string error;
        const bool read = store_->forEachPosition(
            {*from, *to, std::nullopt, store::Store::Order::ByTime},
            [&](const store::StoredPosition& p) {
                if (next) return;
                // Whole milliseconds only, so that next_ms picks up exactly where this stops.
                if (positions.size() >= historyLimit && p.fix.time != positions.back().fix.time) {
                    next = p.fix.time;
                    return;
                }
                positions.push_back(p);
            },
            error);
        if (!read) return errorAnswer(500, error);
        const auto names = store_->names(error);
        return {200, store::historyJson(*from, *to, positions, names, next)};
    }

    std::unique_ptr<store::Store> store_;
    std::optional<record::Station> station_;
    std::optional<store::CoverageCache> allTime_; // on the reader's thread only
    std::string readError_;                       // of its last part that failed; the reader's too
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_; // guarded
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace

std::unique_ptr<MapHistory> makeMapHistory(const LiveOptions& options, std::string& error)
{
    if (options.storePath.empty()) return nullptr;
    auto store = store::Store::open(options.storePath, error);
    if (!store) return nullptr;
    return std::make_unique<StoreHistory>(std::move(store), options.station);
}

} // namespace tarvo::run
