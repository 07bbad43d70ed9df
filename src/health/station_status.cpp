#include "health/station_status.h"

#include <cmath>
#include <cstdio>
#include <variant>

#include "fanet/text.h"
#include "json/writer.h"

namespace tarvo::health {

void countRecord(StationStatus& status, const record::Record& record)
{
    if (record.time) status.lastLineMs = *record.time;
    std::visit(
        [&status](const auto& decoded) {
            using T = std::decay_t<decltype(decoded)>;
            if constexpr (std::is_same_v<T, fanet::Frame>)
                ++status.records[std::string(fanet::frameName(decoded.body))];
            else if constexpr (std::is_same_v<T, fanet::ReceiverReply>)
                ++status.records["reply"];
            else {
                ++status.records["error"];
                ++status.errors[std::string(fanet::errorKindName(decoded.kind))];
            }
        },
        record.decoded);
}

namespace {

using Writer = json::Writer;

void string(Writer& w, const char* name, const std::string& value)
{
    w.key(name);
    // Paths and port names are the user's, not radio text, but need not be
    // UTF-8: as Windows-1252, as radio text is.
    w.string(fanet::windows1252ToUtf8(value));
}

void time(Writer& w, const char* name, const std::optional<record::TimeMs>& value)
{
    w.key(name);
    if (value)
        w.integer(*value);
    else
        w.null();
}

void counts(Writer& w, const char* name, const std::map<std::string, std::uint64_t>& values)
{
    w.key(name);
    w.beginObject();
    for (const auto& [key, value] : values)
        w.count(key, value);
    w.endObject();
}

// A label value: backslash, double quote and line feed escaped.
std::string label(const std::string& value)
{
    std::string out;
    for (const char c : fanet::windows1252ToUtf8(value)) {
        if (c == '\\' || c == '"') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out;
}

class Metrics {
  public:
    void family(const char* name, const char* type, const char* help)
    {
        text_ += "# HELP tarvo_";
        text_ += name;
        text_ += ' ';
        text_ += help;
        text_ += "\n# TYPE tarvo_";
        text_ += name;
        text_ += ' ';
        text_ += type;
        text_ += '\n';
    }
    void sample(const char* name, double value, const std::string& labels = {})
    {
        // Whole numbers (the counters) exactly; times to the millisecond.
        char number[48];
        if (value == std::floor(value) && std::fabs(value) < 9e15)
            std::snprintf(number, sizeof number, "%.0f", value);
        else
            std::snprintf(number, sizeof number, "%.15g", value);
        text_ += "tarvo_";
        text_ += name;
        if (!labels.empty()) text_ += "{" + labels + "}";
        text_ += ' ';
        text_ += number;
        text_ += '\n';
    }
    void one(const char* name, const char* type, const char* help, double value,
             const std::string& labels = {})
    {
        family(name, type, help);
        sample(name, value, labels);
    }
    std::string text_;
};

std::string uplinkState(const StationStatus& s)
{
    return s.uplink ? s.uplink->state : std::string();
}

} // namespace

std::string statusJson(const StationStatus& s)
{
    std::string out;
    Writer w(out);
    w.beginObject();
    string(w, "version", s.version);
    time(w, "started", s.startedMs);
    time(w, "now", s.nowMs);
    w.count("uptime_s",
            static_cast<std::uint64_t>(s.nowMs > s.startedMs ? (s.nowMs - s.startedMs) / 1000 : 0));
    w.key("input");
    w.beginObject();
    string(w, "name", s.input);
    string(w, "state", s.inputState);
    w.count("lost", s.inputLost);
    w.count("silence_reopens", s.inputSilenceReopens);
    w.endObject();
    time(w, "last_line", s.lastLineMs);
    w.count("lines", s.lines);
    counts(w, "records", s.records);
    // A line the station could not keep is an error as much as one it could
    // not decode: one place to look.
    std::map<std::string, std::uint64_t> errors = s.errors;
    for (const auto& [file, writes] : s.files) {
        if (writes.waiting > 0) errors[file + "_waiting"] = writes.waiting;
        if (writes.lost > 0) errors[file + "_lost"] = writes.lost;
    }
    counts(w, "errors", errors);
    w.key("journal");
    if (s.journal.empty()) {
        w.null();
    } else {
        w.beginObject();
        string(w, "file", s.journal);
        w.key("bytes");
        if (s.journalBytes)
            w.count(*s.journalBytes);
        else
            w.null();
        w.endObject();
    }
    w.key("free_disk_bytes");
    if (s.freeDiskBytes)
        w.count(*s.freeDiskBytes);
    else
        w.null();
    w.key("ogn");
    if (s.uplink) {
        w.beginObject();
        string(w, "state", s.uplink->state);
        w.count("frames", s.uplink->frames);
        w.count("queued", s.uplink->queued);
        w.count("sent", s.uplink->sent);
        w.count("dropped", s.uplink->dropped);
        w.count("filtered", s.uplink->filtered);
        w.count("rate_limited", s.uplink->rateLimited);
        w.count("connects", s.uplink->connects);
        w.endObject();
    } else {
        w.null();
    }
    w.key("merge");
    if (s.merge) {
        const auto& g = *s.merge;
        w.beginObject();
        w.count("merged", g.merged);
        w.count("duplicates", g.duplicates);
        w.count("repeats", g.repeats);
        w.count("late", g.late);
        w.count("queued", g.queued);
        w.count("ignored", g.ignored);
        w.count("refused", g.refused);
        w.count("forgotten", g.forgotten);
        w.key("stations");
        w.beginObject();
        for (const auto& station : g.stations) {
            w.key(station.station);
            w.beginObject();
            w.count("messages", station.messages);
            w.count("dropped", station.dropped);
            w.count("retained", station.retained);
            w.count("oversized", station.oversized);
            w.count("bad_records", station.badRecords);
            w.count("bad_statuses", station.badStatuses);
            w.endObject();
        }
        w.endObject();
        w.endObject();
    } else {
        w.null();
    }
    // Only with --store: a station without one says what it always said.
    if (s.store) {
        const auto& d = *s.store;
        w.key("store");
        w.beginObject();
        string(w, "file", d.file);
        w.count("rows", d.rows);
        w.count("duplicates", d.duplicates);
        w.count("batches", d.batches);
        w.count("waiting", d.waiting);
        w.count("dropped", d.dropped);
        w.count("failures", d.failures);
        w.key("last_error");
        if (d.lastError.empty())
            w.null();
        else
            w.string(d.lastError);
        w.endObject();
    }
    if (!s.weather.empty()) {
        // Only with a gateway, so that a station without one says what it always said.
        w.key("weather");
        w.beginArray();
        for (const auto& route : s.weather) {
            w.beginObject();
            string(w, "station", route.station);
            string(w, "service", route.service);
            string(w, "station_id", route.stationId);
            time(w, "last_measured_ms", route.lastMeasured);
            time(w, "last_sent_ms", route.lastSent);
            string(w, "last_answer", route.lastAnswer);
            w.count("sent", route.sent);
            w.count("refused", route.refused);
            w.count("withheld", route.withheld);
            w.count("failed", route.failed);
            w.count("stale", route.stale);
            w.endObject();
        }
        w.endArray();
    }
    w.key("http");
    w.beginObject();
    w.count("connections", s.httpConnections);
    w.count("stream_clients", s.httpStreamClients);
    w.count("dropped_clients", s.httpDroppedClients);
    w.endObject();
    // Only with a feed on: the object is the same as before without one.
    if (!s.flightFeeds.empty()) {
        w.key("flight_apps");
        w.beginObject();
        for (const auto& feed : s.flightFeeds) {
            w.key(feed.feed);
            w.beginObject();
            w.count("clients", feed.clients);
            w.count("connections", feed.connections);
            w.count("refused", feed.refused);
            w.count("dropped_clients", feed.dropped);
            w.count("sent", feed.sent);
            w.count("bytes", feed.bytes);
            w.count("send_errors", feed.sendErrors);
            w.endObject();
        }
        w.key("gpsd");
        if (s.gpsd) {
            w.beginObject();
            w.boolean("fix", s.gpsd->fix);
            w.boolean("connected", s.gpsd->connected);
            w.count("connects", s.gpsd->connects);
            w.count("reports", s.gpsd->reports);
            w.endObject();
        } else {
            w.null();
        }
        w.endObject();
    }
    w.endObject();
    return out;
}

std::string statusMetrics(const StationStatus& s)
{
    Metrics m;
    m.one("info", "gauge", "The program's version, the input and its state, as labels; always 1.", 1,
          "version=\"" + label(s.version) + "\",input=\"" + label(s.input) + "\",state=\"" +
              label(s.inputState) + "\"");
    m.one("start_time_seconds", "gauge", "When the program started, in seconds since 1970.",
          static_cast<double>(s.startedMs) / 1000);
    m.one("input_open", "gauge", "1 while the input is open, 0 while a lost receiver is waited for.",
          s.inputState == "closed" ? 0 : 1);
    m.one("input_lost_total", "counter", "Times the receiver went away.", static_cast<double>(s.inputLost));
    m.one("input_silence_reopens_total", "counter", "Times the receiver was opened again after silence.",
          static_cast<double>(s.inputSilenceReopens));
    if (s.lastLineMs)
        m.one("last_line_time_seconds", "gauge",
              "When the last receiver line arrived, in seconds since 1970.",
              static_cast<double>(*s.lastLineMs) / 1000);
    m.one("lines_total", "counter", "Lines completed by the receiver.", static_cast<double>(s.lines));
    m.family("records_total", "counter", "Records decoded, by kind: a frame type, reply or error.");
    for (const auto& [kind, count] : s.records)
        m.sample("records_total", static_cast<double>(count), "kind=\"" + label(kind) + "\"");
    m.family("errors_total", "counter", "Lines that could not be decoded, by what was wrong.");
    for (const auto& [kind, count] : s.errors)
        m.sample("errors_total", static_cast<double>(count), "kind=\"" + label(kind) + "\"");
    if (!s.files.empty()) {
        m.family("unwritten_lines", "gauge",
                 "Lines waiting to be written to a file that does not take them now (a full disk).");
        for (const auto& [file, writes] : s.files)
            m.sample("unwritten_lines", static_cast<double>(writes.waiting), "file=\"" + label(file) + "\"");
        m.family("lost_lines_total", "counter", "Lines never written to a file: given up while it failed.");
        for (const auto& [file, writes] : s.files)
            m.sample("lost_lines_total", static_cast<double>(writes.lost), "file=\"" + label(file) + "\"");
    }
    if (s.journalBytes)
        m.one("journal_bytes", "gauge", "The size of the journal file written now.",
              static_cast<double>(*s.journalBytes), "file=\"" + label(s.journal) + "\"");
    if (s.freeDiskBytes)
        m.one("free_disk_bytes", "gauge", "Free space where the station writes its files.",
              static_cast<double>(*s.freeDiskBytes));
    if (s.uplink) {
        const auto& u = *s.uplink;
        m.one("ogn_connected", "gauge", "1 while the OGN uplink is logged in.",
              u.state == "connected" ? 1 : 0, "state=\"" + label(uplinkState(s)) + "\"");
        m.one("ogn_frames_total", "counter", "Frames the OGN uplink was given.",
              static_cast<double>(u.frames));
        m.one("ogn_packets_queued_total", "counter", "APRS packets made from them.",
              static_cast<double>(u.queued));
        m.one("ogn_packets_sent_total", "counter", "APRS packets sent.", static_cast<double>(u.sent));
        m.one("ogn_packets_dropped_total", "counter", "APRS packets dropped from a full queue.",
              static_cast<double>(u.dropped));
        m.one("ogn_positions_filtered_total", "counter", "Positions not sent: online tracking off.",
              static_cast<double>(u.filtered));
        m.one("ogn_positions_rate_limited_total", "counter", "Positions not sent: too soon after the last.",
              static_cast<double>(u.rateLimited));
        m.one("ogn_connects_total", "counter", "Logins to the APRS-IS server.",
              static_cast<double>(u.connects));
    }
    if (s.merge) {
        const auto& g = *s.merge;
        m.one("merge_records_total", "counter", "Records the merge wrote.", static_cast<double>(g.merged));
        m.one("merge_queued", "gauge", "Stations' messages waiting for the merge now.",
              static_cast<double>(g.queued));
        m.one("merge_ignored_total", "counter", "Messages on topics that are no station's.",
              static_cast<double>(g.ignored));
        m.one("merge_refused_total", "counter",
              "Messages of new stations refused, the table of stations full.",
              static_cast<double>(g.refused));
        m.one("merge_forgotten_stations_total", "counter", "Stations forgotten as quiet.",
              static_cast<double>(g.forgotten));
        const auto perStation = [&](const char* name, const char* help, auto field) {
            m.family(name, "counter", help);
            for (const auto& station : g.stations)
                m.sample(name, static_cast<double>(station.*field),
                         "station=\"" + label(station.station) + "\"");
        };
        using Station = StationStatus::MergeStation;
        perStation("merge_station_messages_total", "A station's messages queued for the merge.",
                   &Station::messages);
        perStation("merge_station_dropped_total",
                   "A station's messages dropped: past its share of the queue.", &Station::dropped);
        perStation("merge_station_retained_total", "A station's retained records, ignored.",
                   &Station::retained);
        perStation("merge_station_oversized_total", "A station's messages too big for a record or status.",
                   &Station::oversized);
        perStation("merge_station_bad_records_total", "A station's record messages that were no record.",
                   &Station::badRecords);
        perStation("merge_station_bad_statuses_total", "A station's status messages that were no status.",
                   &Station::badStatuses);
    }
    if (s.store) {
        const auto& d = *s.store;
        const std::string file = "file=\"" + label(d.file) + "\"";
        m.one("store_rows_total", "counter", "Records stored new in the history store.",
              static_cast<double>(d.rows), file);
        m.one("store_duplicates_total", "counter", "Records the store had already.",
              static_cast<double>(d.duplicates), file);
        m.one("store_batches_total", "counter", "Transactions the store committed.",
              static_cast<double>(d.batches), file);
        m.one("store_waiting", "gauge", "Records waiting for the store's next transaction.",
              static_cast<double>(d.waiting), file);
        m.one("store_dropped_total", "counter", "Records not kept for the store: its queue was full.",
              static_cast<double>(d.dropped), file);
        m.one("store_failures_total", "counter", "Store transactions that failed (locked, full, damaged).",
              static_cast<double>(d.failures), file);
    }
    if (!s.weather.empty()) {
        const auto perRoute = [&](const char* name, const char* help, auto field) {
            m.family(name, "counter", help);
            for (const auto& route : s.weather)
                m.sample(name, static_cast<double>(route.*field),
                         "station=\"" + label(route.station) + "\",service=\"" + label(route.service) + "\"");
        };
        using Route = StationStatus::WeatherRoute;
        perRoute("weather_sent_total", "Weather reports a service took.", &Route::sent);
        perRoute("weather_refused_total", "Weather reports a service refused (429 included).",
                 &Route::refused);
        perRoute("weather_withheld_total", "Implausible weather values never sent.", &Route::withheld);
        perRoute("weather_failed_total", "Weather uploads without an answer (time-out, reset, 5xx).",
                 &Route::failed);
        perRoute("weather_stale_total", "Weather reports dropped as older than the service takes.",
                 &Route::stale);
    }
    m.one("http_connections_total", "counter", "Connections to the map's server.",
          static_cast<double>(s.httpConnections));
    m.one("http_stream_clients", "gauge", "Browsers following the record stream now.",
          static_cast<double>(s.httpStreamClients));
    m.one("http_dropped_clients_total", "counter", "Stream clients dropped as too slow (their queue full).",
          static_cast<double>(s.httpDroppedClients));
    if (!s.flightFeeds.empty()) {
        const auto perFeed = [&](const char* name, const char* type, const char* help, auto field) {
            m.family(name, type, help);
            for (const auto& feed : s.flightFeeds)
                m.sample(name, static_cast<double>(feed.*field), "feed=\"" + label(feed.feed) + "\"");
        };
        using Feed = StationStatus::FlightFeed;
        perFeed("flight_feed_clients", "gauge", "Flight apps connected to a feed now.", &Feed::clients);
        perFeed("flight_feed_connections_total", "counter", "Connections a feed accepted.",
                &Feed::connections);
        perFeed("flight_feed_refused_total", "counter", "Connections closed at once: every place taken.",
                &Feed::refused);
        perFeed("flight_feed_dropped_clients_total", "counter",
                "Apps dropped as too slow (their queue full).", &Feed::dropped);
        perFeed("flight_feed_sent_total", "counter", "Sentences, lines or datagrams a feed sent.",
                &Feed::sent);
        perFeed("flight_feed_bytes_total", "counter", "Bytes a feed sent.", &Feed::bytes);
        perFeed("flight_feed_send_errors_total", "counter",
                "Datagrams the network refused or could not take.", &Feed::sendErrors);
    }
    if (s.gpsd) {
        m.one("gpsd_fix", "gauge", "1 while gpsd gives a fresh own position.", s.gpsd->fix ? 1 : 0);
        m.one("gpsd_connected", "gauge", "1 while connected to gpsd.", s.gpsd->connected ? 1 : 0);
        m.one("gpsd_connects_total", "counter", "Connections made to gpsd.",
              static_cast<double>(s.gpsd->connects));
        m.one("gpsd_reports_total", "counter", "Position reports read from gpsd.",
              static_cast<double>(s.gpsd->reports));
    }
    return m.text_;
}

} // namespace tarvo::health
