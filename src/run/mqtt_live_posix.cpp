/*
 * Links the run to an MQTT broker in two ways. makeMqttPublisher publishes this station's records.
 * runMerge subscribes to many stations, merges their records and feeds them to a LiveRun as if
 * they had been received locally. mqttSessionSettings checks the broker URL, CA file, credentials,
 * timings and station id for both. In runMerge, a MergeInput takes messages from the Subscriber
 * through the MergeFeed and passes each merged record to deliver, and each set of station statuses
 * to the traffic state's receivers. A RefusalReport is ticked on every loop turn and once at the
 * end.
 */
#include <cstdlib>
#include <map>
#include <vector>

#include "display/display_observer.h"
#include "health/station_status.h"
#include "mqtt/broker_url.h"
#include "mqtt/host_name.h"
#include "mqtt/merge_input.h"
#include "mqtt/publisher.h"
#include "mqtt/topics.h"
#include "os/stop_signals.h"
#include "receive/line_assembler.h"
#include "run/exit_status.h"
#include "run/live_run.h"
#include "run/mqtt_options.h"
#include "run/report_error.h"
#include "traffic/traffic_state.h"

namespace tarvo::run {

namespace {

// From the session threads too.
void logToStderr(std::string_view text)
{
    // Every MQTT message goes to stderr with "mqtt: " in front.
    reportError("mqtt: " + std::string(text));
}

// The receivers in the traffic state become the stations that have a status.
void showReceivers(traffic::TrafficState& traffic, const std::map<std::string, mqtt::StationReport>& statuses)
{
    // Stations are gathered first and removed afterwards, so the receivers map is not changed
    // while it is being iterated.
    std::vector<std::string> gone;
    for (const auto& [station, receiver] : traffic.receivers())
        if (!statuses.contains(station)) gone.push_back(station);
    for (const std::string& station : gone)
        traffic.removeReceiver(station);
    // Every station with a status is set, whether it is new or already shown.
    for (const auto& [station, status] : statuses)
        traffic.setReceiver(status);
}

// Counters are copied from the subscriber and the merger. The rows come from the subscriber's
// tallies only, and a station's bad-record and bad-status counts are added when the feed has a
// tally for it.
health::StationStatus::Merge mergeStatus(const mqtt::Subscriber& subscriber, const mqtt::MergeFeed& feed)
{
    health::StationStatus::Merge out;
    const mqtt::SubscriberCounts counts = subscriber.counts();
    out.ignored = counts.ignored;
    out.refused = counts.stations.refused;
    out.forgotten = counts.stations.forgotten;
    out.queued = counts.stations.queued;
    const mqtt::MergeCounts& merged = feed.merger().counts();
    out.merged = merged.merged;
    out.duplicates = merged.duplicates;
    out.repeats = merged.repeats;
    out.late = merged.late;
    const auto& bad = feed.tallies();
    for (const auto& [station, tally] : subscriber.tallies()) {
        health::StationStatus::MergeStation row{station, tally.messages, tally.dropped, tally.retained,
                                                tally.oversized};
        if (const auto it = bad.find(station); it != bad.end()) {
            row.badRecords = it->second.badRecords;
            row.badStatuses = it->second.badStatuses;
        }
        out.stations.push_back(std::move(row));
    }
    return out;
}

// Says which stations lose messages or have them refused while the merge
// runs: a station at once when it starts, then at most once a minute while
// it goes on; at the end every station with any, with its counts. A
// flooding or broken station is seen while it does harm, not only at exit.
class RefusalReport {
  public:
    void tick(sources::SteadyMs now, const mqtt::Subscriber& subscriber, const mqtt::MergeFeed& feed,
              bool end)
    {
        // At most one check a second, except at the end, which always checks.
        if (!end && now < nextCheck_) return;
        nextCheck_ = now + checkEveryMs;
        const health::StationStatus::Merge status = mergeStatus(subscriber, feed);
        std::size_t told = 0, more = 0;
        std::map<std::string, Said> kept;
        for (const auto& s : status.stations) {
            // Every kind of lost or refused message counts towards the one total that decides when
            // to speak.
            const std::uint64_t total = s.dropped + s.retained + s.oversized + s.badRecords + s.badStatuses;
            const auto before = said_.find(s.station);
            Said said = before == said_.end() ? Said{} : before->second;
            // At the end, any station with a nonzero total is due. Otherwise the total must have
            // grown, and either the station was never reported or a minute has passed. Said {3,
            // 10000}, total 5 at 40000: not due; at 70000: due, and said becomes {5, 70000}.
            const bool due =
                end ? total > 0 : total > said.total && (said.total == 0 || now - said.at >= repeatEveryMs);
            // told counts every due station, so after ten the rest only add to more.
            if (due && told++ < maxStationsSaid) {
                std::string parts;
                const auto part = [&parts](std::uint64_t n, const char* what) {
                    if (n == 0) return;
                    if (!parts.empty()) parts += ", ";
                    parts += std::to_string(n) + " " + what;
                };
                part(s.dropped, "dropped (more than its share of the merge's queue)");
                part(s.retained, "retained records ignored");
                part(s.oversized, "too big");
                part(s.badRecords, "bad records");
                part(s.badStatuses, "bad statuses");
                logToStderr("station " + s.station + ": " + parts + (end ? "" : " so far"));
                // Only a printed station gets a new Said. One held back by the cap keeps its old
                // one and is due again at the next check.
                said = Said{total, now};
            } else if (due) {
                ++more;
            }
            // Only stations reported at least once are kept, and said_ is replaced, so stations
            // gone from the status are forgotten.
            if (said.total > 0) kept.emplace(s.station, said);
        }
        if (more > 0) logToStderr("and " + std::to_string(more) + " more stations with refused messages");
        said_ = std::move(kept);
        // Refused messages from new stations follow the same rule as a station's total: when the
        // count has grown, at once the first time and then at most once a minute, and at the end
        // when there are any.
        if ((status.refused > refused_.total &&
             (refused_.total == 0 || now - refused_.at >= repeatEveryMs)) ||
            (end && status.refused > 0)) {
            logToStderr(std::to_string(status.refused) + " messages of new stations refused: " +
                        std::to_string(status.stations.size()) + " stations known, the most the merge keeps");
            refused_ = Said{status.refused, now};
        }
    }

  private:
    // What was last reported: the total at the time and the steady time it was said.
    struct Said {
        std::uint64_t total = 0;
        sources::SteadyMs at = 0;
    };
    static constexpr sources::SteadyMs checkEveryMs = 1000;
    static constexpr sources::SteadyMs repeatEveryMs = 60000;
    static constexpr std::size_t maxStationsSaid = 10;
    sources::SteadyMs nextCheck_ = 0;
    std::map<std::string, Said> said_;
    Said refused_;
};

} // namespace

// Always empty: nothing is checked here.
std::string checkMqttAvailable(const std::string&)
{
    return {};
}

// Empty when the URL parses, else the parser's error.
std::string checkBrokerUrl(const std::string& url)
{
    std::string error;
    return mqtt::parseBrokerUrl(url, error) ? std::string() : error;
}

std::string checkStationId(const std::string& id)
{
    return mqtt::stationIdProblem(id);
}

// The connection settings every MQTT use shares; false with `error`.
bool mqttSessionSettings(const MqttOptions& options, mqtt::SessionSettings& settings, std::string& stationId,
                         std::string& error)
{
    if (options.url.empty()) {
        error = "--mqtt URL is needed with the other MQTT options";
        return false;
    }
    const auto url = mqtt::parseBrokerUrl(options.url, error);
    if (!url) return false;
    if (!options.caFile.empty() && !url->tls) {
        error = "--mqtt-ca is for a TLS broker: use mqtts://";
        return false;
    }
    settings.broker = *url;
    settings.caFile = options.caFile;
    if (!options.credentialsFile.empty()) {
        std::string warning;
        settings.credentials = mqtt::readCredentialsFile(options.credentialsFile, error, warning);
        if (!settings.credentials) return false;
        if (!warning.empty()) logToStderr("warning: " + warning);
    } else {
        // The environment reader reports failure only through a non-empty error, so that is what
        // is checked.
        settings.credentials = mqtt::credentialsFromEnvironment(std::getenv, error);
        if (!error.empty()) return false;
    }
    // The timings apply only when exactly three are given: the first two set the reconnect delays,
    // and the third is the publisher's status interval.
    if (options.timingMs.size() == 3) {
        settings.reconnectFirstMs = options.timingMs[0];
        settings.reconnectMaxMs = options.timingMs[1];
    }
    stationId = options.stationId;
    if (stationId.empty()) {
        // Without --station-id, the host name must itself be a valid station id, or the setup
        // fails and asks for one.
        stationId = mqtt::hostName();
        if (!mqtt::isValidStationId(stationId)) {
            error = "the host name '" + stationId + "' cannot name this station (" +
                    mqtt::stationIdProblem(stationId) + "): give one with --station-id";
            return false;
        }
    } else if (const std::string problem = mqtt::stationIdProblem(stationId); !problem.empty()) {
        error = "--station-id: " + problem;
        return false;
    }
    return true;
}

std::unique_ptr<record::RecordConsumer> makeMqttPublisher(const MqttOptions& options,
                                                          const std::optional<record::Station>& position,
                                                          std::string& error)
{
    mqtt::PublisherSettings settings;
    if (!mqttSessionSettings(options, settings.session, settings.station, error)) return nullptr;
    settings.position = position;
    settings.version = TARVO_VERSION;
    settings.queueCapacity = options.queue;
    if (options.timingMs.size() == 3) settings.statusIntervalMs = options.timingMs[2];
    // Built before settings is moved into the publisher, which empties it.
    const std::string what = "publishing the records of station " + settings.station + " to " +
                             mqtt::formatBrokerUrl(settings.session.broker) + " (" +
                             mqtt::recordsTopic(settings.station) + ")";
    // Static, so the clock lives as long as the program and outlasts any publisher given it.
    static const record::SystemClock clock;
    auto publisher = std::make_unique<mqtt::Publisher>(std::move(settings), clock, logToStderr);
    if (!publisher->start(error)) return nullptr;
    logToStderr(what);
    return publisher;
}

int runMerge(const MqttOptions& options, const LiveOptions& live)
{
    if (options.url.empty()) {
        reportError("merge: --mqtt URL names the broker the stations publish to");
        return exitUsage;
    }
    mqtt::SubscriberSettings settings;
    std::string stationId, error;
    if (!mqttSessionSettings(options, settings.session, stationId, error)) {
        reportError(error);
        return exitUsage;
    }
    // A fixed client id and a kept session: the broker holds what arrives
    // for the merge while it reconnects. The id is known, so a broker open
    // to others ties it to the merge's user (docs/mqtt.md,
    // use_username_as_clientid).
    settings.session.clientId = "tarvo-merge-" + stationId;
    settings.session.cleanSession = false;
    settings.stations = options.stations;
    os::installStopRequestHandlers();

    static const record::SystemClock clock;
    LiveRun run(live, clock);
    // The live run starts before the subscriber. A subscriber that fails to start still goes
    // through run.finish, so the started run is ended.
    if (!run.start(error)) {
        reportError(error);
        return run.startFailure();
    }
    mqtt::Subscriber subscriber(settings, clock, logToStderr);
    if (!subscriber.start(error)) {
        reportError(error);
        return run.finish(exitFailure);
    }
    mqtt::MergeSettings mergeSettings;
    // Zero when no stations are named, that is, when every station is merged.
    mergeSettings.expectedStations = options.stations.size();
    mergeSettings.quietMs = settings.queues.quietMs;
    mergeSettings.maxStations = settings.queues.maxStations;
    mqtt::MergeFeed feed(mergeSettings, logToStderr);

    // The text format shows each merged line as monitor shows a received one.
    receive::LineAssembler assembler;
    display::DisplaySink& display = run.displaySink();
    display::DisplayObserver shown(display);
    assembler.addObserver(shown);
    std::string bytes;
    // bytes is reused across records. Each line gets a newline so that the assembler sees a whole
    // line and shows it as monitor would.
    auto deliver = [&](const record::Record& record) {
        run.pipeline().deliver(record);
        // When the display takes no lines, the text is not assembled at all.
        if (!display.takesLines()) return;
        bytes.assign(record.line);
        bytes += '\n';
        assembler.takeBytes({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    };
    auto statuses = [&](const std::map<std::string, mqtt::StationReport>& all) {
        // Receivers are only updated when the run keeps a traffic state.
        if (run.traffic() != nullptr) showReceivers(*run.traffic(), all);
    };
    mqtt::MergeInput input(subscriber, feed, clock, deliver, statuses);
    const std::string brokerUrl = mqtt::formatBrokerUrl(settings.session.broker);
    run.setInputStatus([&](health::StationStatus& status) {
        status.input = brokerUrl;
        status.inputState = subscriber.isSubscribed() ? "subscribed" : "connecting";
        status.merge = mergeStatus(subscriber, feed);
    });
    RefusalReport refusals;
    sources::LiveLoop loop(input, run, os::stopRequested);
    const std::string what =
        "merging the records of " +
        (options.stations.empty() ? std::string("every station") : "the stations named") + " from " +
        mqtt::formatBrokerUrl(settings.session.broker);
    bool told = false;
    loop.everyTick([&](sources::SteadyMs now) {
        refusals.tick(now, subscriber, feed, false);
        // The line about what is merged is said once, on the first turn that finds the
        // subscription made.
        if (told || !subscriber.isSubscribed()) return;
        told = true;
        logToStderr(what);
    });
    loop.run();
    // The subscriber stops before the final counts are read, so no more messages arrive while they
    // are reported.
    subscriber.stop();

    run.tick();
    const mqtt::MergeCounts& c = feed.merger().counts();
    logToStderr("merged " + std::to_string(c.merged) + " records from " + std::to_string(c.received) +
                " copies (" + std::to_string(c.duplicates) + " heard by more than one station, " +
                std::to_string(c.repeats) + " repeats, " + std::to_string(c.late) + " late, " +
                std::to_string(c.clockOff) + " from a clock far off)");
    // With end set, the time is not used to decide, so 0 serves: every station with any losses is
    // reported in full.
    refusals.tick(0, subscriber, feed, true);
    return run.finish(exitOk);
}

} // namespace tarvo::run
