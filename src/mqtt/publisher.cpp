#include "mqtt/publisher.h"

#include <cstdio>
#include <random>

#include "mqtt/record_message.h"
#include "mqtt/topics.h"

namespace tarvo::mqtt {

namespace {

using Steady = std::chrono::steady_clock;

std::string randomHex(int digits)
{
    std::random_device random;
    std::string out;
    while (static_cast<int>(out.size()) < digits) {
        char part[9];
        std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(random()));
        out += part;
    }
    out.resize(static_cast<std::size_t>(digits));
    return out;
}

std::string records(std::uint64_t n)
{
    return n == 1 ? "1 record" : std::to_string(n) + " records";
}

StationReport baseStatus(const PublisherSettings& settings, record::TimeMs started)
{
    StationReport s;
    s.station = settings.station;
    s.version = settings.version;
    s.started = started;
    s.position = settings.position;
    return s;
}

} // namespace

SessionSettings Publisher::sessionSettings(const PublisherSettings& settings, record::TimeMs started)
{
    SessionSettings s = settings.session;
    // Nothing relies on the id (a clean session, nothing kept): one nobody
    // can guess, so that no one connecting under it cuts the station off.
    s.clientId = "tarvo-" + settings.station + "-" + randomHex(16);
    s.cleanSession = true;
    // Who and where, and offline: what the broker says for a station that
    // vanished without a word.
    s.willTopic = statusTopic(settings.station);
    s.willPayload = statusJson(baseStatus(settings, started));
    return s;
}

Publisher::Publisher(PublisherSettings settings, const record::Clock& clock, Session::Log log)
    : settings_(std::move(settings)), clock_(clock), started_(clock.now()),
      recordsTopic_(recordsTopic(settings_.station)), statusTopic_(statusTopic(settings_.station)),
      session_(sessionSettings(settings_, started_), *this, log),
      link_({session_.settings().reconnect(), {settings_.queueCapacity, settings_.queueBytes}}, session_,
            std::move(log))
{
}

Publisher::~Publisher()
{
    stop();
}

bool Publisher::start(std::string& error)
{
    if (const std::string problem = stationIdProblem(settings_.station); !problem.empty()) {
        error = problem;
        return false;
    }
    if (!session_.prepare(error)) return false;
    link_.start();
    running_ = true;
    return true;
}

void Publisher::stop()
{
    if (!running_) return;
    running_ = false;
    // What the receive loop handed over still goes out if the broker can be
    // had within the grace: a short run (a journal replayed at full speed)
    // may end before the first connection.
    const auto deadline = Steady::now() + std::chrono::milliseconds(settings_.finishGraceMs);
    while (counts().waiting > 0 && Steady::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    link_.stop();
    const PublisherCounts c = counts();
    if (c.dropped > 0)
        session_.log(records(c.dropped) +
                     " dropped from the full queue while the broker was away (--mqtt-queue)");
    if (c.waiting > 0) session_.log(records(c.waiting) + " did not reach the broker before the end");
    if (refused_ > 0) session_.log(records(refused_) + " refused by the MQTT library");
}

void Publisher::consume(const record::Record& record)
{
    ++records_;
    if (std::holds_alternative<fanet::Frame>(record.decoded)) ++frames_;
    message_.clear();
    appendRecordMessage(writer_, message_, record, settings_.station, static_cast<std::uint64_t>(started_),
                        ++seq_);
    link_.push(std::move(message_));
    message_ = std::string();
}

PublisherCounts Publisher::counts() const
{
    const net::LinkCounts link = link_.counts();
    PublisherCounts c;
    c.records = records_;
    c.frames = frames_;
    c.published = link.sentMessages;
    c.dropped = link.dropped;
    c.waiting = link.waiting + outstanding_;
    c.connects = link.connects;
    return c;
}

StationReport Publisher::status(bool online) const
{
    StationReport s = baseStatus(settings_, started_);
    const record::TimeMs now = clock_.now();
    const PublisherCounts c = counts();
    s.online = online;
    s.time = now;
    s.uptime_s = (now - started_) / 1000;
    s.records = c.records;
    s.frames = c.frames;
    s.published = c.published;
    s.dropped = c.dropped;
    s.queued = c.waiting;
    return s;
}

void Publisher::sendStatus(Session& session, bool online)
{
    int mid = 0;
    if (session.publish(statusTopic_, statusJson(status(online)), true, mid)) statusMids_.insert(mid);
    nextStatus_ = Steady::now() + std::chrono::milliseconds(settings_.statusIntervalMs);
}

void Publisher::connected(Session& session)
{
    sendStatus(session, true);
}

bool Publisher::sendNext(Session& session)
{
    auto message = link_.take();
    if (!message) return false;
    int mid = 0;
    if (session.publish(recordsTopic_, message->data, false, mid)) {
        recordMids_[mid] = message->data.size();
        ++outstanding_;
    } else {
        ++refused_;
    }
    return true;
}

void Publisher::serve(Session& session)
{
    if (Steady::now() >= nextStatus_) sendStatus(session, true);
    while (outstanding_ < settings_.window && sendNext(session)) {
    }
}

void Publisher::published(int mid)
{
    if (const auto it = recordMids_.find(mid); it != recordMids_.end()) {
        link_.sent(1, it->second);
        recordMids_.erase(it);
        --outstanding_;
    } else {
        statusMids_.erase(mid);
    }
}

void Publisher::disconnected()
{
    // libmosquitto keeps what it has not had acknowledged and sends it again
    // after the next connect; the queue waits.
}

// stop() has given the queue its time: only the station's goodbye is left.
void Publisher::finishing(Session& session)
{
    sendStatus(session, false);
    const auto statusDeadline = Steady::now() + std::chrono::milliseconds(1000);
    while (!statusMids_.empty() && Steady::now() < statusDeadline)
        if (!session.round(20)) return;
}

} // namespace tarvo::mqtt
