#include "tarvo-cli/live_run.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "http/listen_address.h"
#include "http/map_feed.h"
#include "http/server.h"
#include "http/status_feed.h"
#include "os/private_file.h"
#include "os/utf8_path.h"
#include "tarvo-cli/commands.h"
#include "tarvo-cli/display_output.h"
#include "tarvo-cli/monitor_signals.h"
#include "tarvo-cli/ogn_uplink.h"
#include "tarvo-cli/status_file.h"
#include "tarvo-cli/write_report.h"
#include "terminal/stream_capture.h"
#include "terminal/table_view.h"
#include "traffic/traffic_state.h"

namespace tarvo::cli {

namespace {

traffic::Options trafficOptions(const LiveOptions& options)
{
    traffic::Options out;
    out.station = options.station;
    out.aircraftTtlMs = static_cast<record::TimeMs>(options.aircraftTtlMin * 60'000);
    out.stationTtlMs = static_cast<record::TimeMs>(options.stationTtlMin * 60'000);
    return out;
}

} // namespace

LiveRun::LiveRun(const LiveOptions& options, const record::Clock& clock, Start start)
    : options_(options), start_(start), pipeline_(clock)
{
}

LiveRun::~LiveRun()
{
    stopConsumers();
}

bool LiveRun::start(std::string& error)
{
    if (options_.table && options_.format != "text") {
        error = "--table and --format " + options_.format + " would both write to standard output";
        optionsRefused_ = true;
        return false;
    }
    // The journal first: each record is on disk before anything slower
    // sees it.
    if (!options_.journalPath.empty()) {
        journalFile_ = journal::openJournal(options_.journalPath, error);
        if (!journalFile_) return false;
        journal_ = std::make_unique<journal::JsonLinesOutput>(journalFile_.get(),
                                                              journal::JsonLinesOutput::Flush::EveryLine);
        journal_->setPath(options_.journalPath);
        journal_->backlog().setReporter(writeReporter("journal", options_.journalPath));
        pipeline_.add(*journal_);
    }
    if (!options_.journalDir.empty()) {
        dailyJournal_ = std::make_unique<journal::DailyJournal>(options_.journalDir, options_.keepDays,
                                                                pipeline_.clock());
        if (!dailyJournal_->open(error)) return false;
        dailyJournal_->backlog().setReporter(
            writeReporter("journal", [journal = dailyJournal_.get()] { return journal->currentPath(); }));
        pipeline_.add(*dailyJournal_);
    }
    if (options_.format == "json") {
        prepareStandardOutput(OutputMode::Text); // binary, UTF-8 on a Windows console
        json_ = std::make_unique<journal::JsonLinesOutput>(stdout, journal::JsonLinesOutput::Flush::Blocks);
        pipeline_.add(*json_);
    }
    if (options_.format == "text" && !options_.table) {
        const OutputMode mode = options_.bytes ? OutputMode::Bytes : OutputMode::Text;
        prepareStandardOutput(mode);
        text_ = std::make_unique<StreamSink>(stdout, mode);
    }
    if (options_.table || options_.http) {
        // Fed before the views, so that each tick they show the state aged
        // to that tick.
        traffic_ = std::make_unique<traffic::TrafficState>(trafficOptions(options_));
        pipeline_.add(*traffic_);
    }
    if (options_.table) {
        auto screen = terminal::openScreen(error);
        if (!screen) {
            optionsRefused_ = true; // --table where there is no terminal to draw on
            return false;
        }
        auto table = std::make_unique<terminal::TableView>(std::move(screen), *traffic_);
        // Warnings would tear the picture: they show in its status line and
        // reach standard error when the table is gone.
        stderrCapture_ = std::make_unique<terminal::StreamCapture>(std::cerr);
        table->setStatusSource([capture = stderrCapture_.get()] { return capture->lastLine(); });
        table_ = table.get();
        consumers_.push_back(std::move(table));
    }
    if (options_.http) {
        http::ServerOptions serverOptions;
        serverOptions.address = options_.http->address;
        serverOptions.port = options_.http->port;
        serverOptions.hostNames = options_.httpHosts;
        serverOptions.notice = reportError;
        std::string token;
        if (sendHandler_) {
            token = http::makeSendToken();
            serverOptions.send = sendHandler_;
            serverOptions.sendToken = token;
        }
        http_ = std::make_unique<http::Server>();
        if (!http_->start(serverOptions, error)) return false;
        if (!http::isLoopback(options_.http->address))
            std::cerr << "tarvo-cli: warning: the live map is open to every machine that reaches "
                      << options_.http->address << "; it has no password\n";
        if (sendHandler_ && !startSending(token, error)) return false;
        auto feed = std::make_unique<http::MapFeed>(*http_, *traffic_);
        feed->setSending(static_cast<bool>(sendHandler_));
        feed->publish();
        consumers_.push_back(std::move(feed));
        std::cerr << "tarvo-cli: live map at " << mapAddress() << std::endl;
    }
    if (options_.http || !options_.statusFile.empty()) {
        // The station's health, from the same records and the run's parts.
        auto status =
            std::make_unique<http::StatusFeed>(http_.get(), TARVO_VERSION, pipeline_.clock().now(),
                                               [this](http::StationStatus& out) { fillStatus(out); });
        if (!options_.statusFile.empty()) {
            statusFile_ = std::make_unique<StatusFile>(options_.statusFile);
            // The first one written now: a file that cannot be is said at once.
            std::string first;
            status->setWriter([&first](const std::string& json) { first = json; });
            status->publish(pipeline_.clock().now());
            if (!statusFile_->write(first, error)) return false;
            status->setWriter([file = statusFile_.get()](const std::string& json) { file->update(json); });
        } else {
            status->publish(pipeline_.clock().now());
        }
        consumers_.push_back(std::move(status));
    }
    if (!options_.ognCallsign.empty()) {
        // Nothing stale for the live network: a backlog is not sent.
        uplink_ = makeOgnUplink(options_, pipeline_.clock());
        consumers_.push_back(std::make_unique<record::AfterCatchUp>(*uplink_, start_ == Start::Live));
    }
    if (options_.mqtt.requested()) {
        auto publisher = makeMqttPublisher(options_.mqtt, options_.station, error);
        if (!publisher) return false;
        consumers_.push_back(std::move(publisher));
    }
    // Consumers in the order they get each record: files first.
    for (auto& consumer : consumers_)
        pipeline_.add(*consumer);
    return true;
}

std::string LiveRun::mapAddress() const
{
    if (!http_) return {};
    std::string host = options_.http->address;
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    return "http://" + host + ":" + std::to_string(http_->port()) + "/";
}

std::string LiveRun::describe() const
{
    std::string out;
    const auto add = [&out](const std::string& part) { out += (out.empty() ? "" : ", ") + part; };
    if (!options_.journalPath.empty()) add("journal " + options_.journalPath);
    if (!options_.journalDir.empty()) add("journal folder " + options_.journalDir);
    if (options_.journalPath.empty() && options_.journalDir.empty()) add("no journal");
    if (options_.station) {
        char position[96];
        std::snprintf(position, sizeof position, "station at %.5f,%.5f", options_.station->lat_deg,
                      options_.station->lon_deg);
        add(position + (options_.station->alt_m
                            ? ", " + std::to_string(static_cast<long>(*options_.station->alt_m)) + " m"
                            : std::string()));
    } else {
        add("no station position");
    }
    add(http_ ? "map at " + mapAddress() : std::string("no map"));
    std::string uplinks;
    if (!options_.ognCallsign.empty())
        uplinks =
            "OGN as " + options_.ognCallsign + " to " +
            (options_.aprsServer ? options_.aprsServer->host + ":" + std::to_string(options_.aprsServer->port)
                                 : std::string("the OGN's servers"));
    // The broker's address holds no credentials: the run would not have
    // started with a user name in it (they come from a file).
    if (options_.mqtt.requested())
        uplinks += (uplinks.empty() ? "" : " and ") + std::string("MQTT to ") + options_.mqtt.url;
    add(uplinks.empty() ? "no uplinks" : "uplinks: " + uplinks);
    if (statusFile_) add("status in " + statusFile_->path());
    return out;
}

int LiveRun::startFailure() const
{
    return optionsRefused_ ? exitUsage : exitFailure;
}

bool LiveRun::startSending(const std::string& token, std::string& error)
{
    if (tokenFile_.empty()) {
        // A folder of the user's own where there is one (systemd's runtime
        // folder); the port tells runs on one machine apart.
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        std::error_code ec;
        std::filesystem::path folder = runtime != nullptr && *runtime != '\0'
                                           ? std::filesystem::path(runtime)
                                           : std::filesystem::temp_directory_path(ec);
        if (ec) folder = ".";
        tokenFile_ = os::utf8FromPath(folder / ("tarvo-send-" + std::to_string(http_->port()) + ".token"));
    }
    if (!os::writePrivateFile(tokenFile_, token + "\n", error)) {
        error = "--http-send: " + error;
        return false;
    }
    tokenWritten_ = true;
    std::cerr << "tarvo-cli: the map's page may send messages with the token " << token << " (also in "
              << tokenFile_ << ")" << std::endl;
    if (!http::isLoopback(options_.http->address))
        std::cerr << "tarvo-cli: warning: anyone who reaches " << options_.http->address
                  << " and has the token can transmit through this station's radio\n";
    return true;
}

void LiveRun::fillStatus(http::StationStatus& out) const
{
    if (inputStatus_) inputStatus_(out);
    out.lines = pipeline_.lines();
    std::string journal = options_.journalPath;
    if (dailyJournal_) journal = dailyJournal_->currentPath();
    out.journal = journal;
    const WriteBacklog* kept = journal_        ? &journal_->backlog()
                               : dailyJournal_ ? &dailyJournal_->backlog()
                                               : nullptr;
    if (kept) out.files["journal"] = {kept->keptRecords(), kept->droppedRecords()};
    std::error_code ec;
    out.journalBytes.reset();
    const std::filesystem::path journalFile = os::pathFromUtf8(journal, ec);
    if (!journal.empty() && !ec) {
        const auto bytes = std::filesystem::file_size(journalFile, ec);
        if (!ec) out.journalBytes = bytes;
    }
    // Where the journal goes, or the working folder (where a log goes).
    std::filesystem::path folder = journal.empty() ? std::filesystem::path(".") : journalFile.parent_path();
    if (folder.empty()) folder = ".";
    const auto space = std::filesystem::space(folder, ec);
    if (ec)
        out.freeDiskBytes.reset();
    else
        out.freeDiskBytes = space.available;
    if (uplink_) {
        const ogn::UplinkCounts counts = uplink_->counts();
        http::StationStatus::Uplink u;
        u.state = std::string(ogn::connectionStateName(counts.state));
        u.frames = counts.frames;
        u.queued = counts.queued;
        u.sent = counts.sent;
        u.dropped = counts.dropped;
        u.filtered = counts.filtered;
        u.rateLimited = counts.rateLimited;
        u.connects = counts.connects;
        out.uplink = u;
    }
}

DisplaySink& LiveRun::displaySink()
{
    if (text_) return *text_;
    return noDisplay_;
}

void LiveRun::journalJson(std::string_view json)
{
    if (journal_) journal_->writeJson(json);
}

void LiveRun::tick()
{
    if (std::fflush(stdout) != 0 && !stdoutFailed_) {
        stdoutFailed_ = true;
        stdoutError_ = errno;
    }
    pipeline_.tick();
}

void LiveRun::stopConsumers()
{
    if (stopped_) return;
    stopped_ = true;
    std::fflush(stdout);
    consumers_.clear();
    uplink_.reset(); // sends what is queued, for a moment
    if (json_) json_->flush();
    if (journal_) journal_->flush();
    if (dailyJournal_) dailyJournal_->flush();
    table_ = nullptr;
    stderrCapture_.reset(); // after the screen is gone
    http_.reset();
    if (statusFile_) statusFile_->remove();
    if (tokenWritten_) {
        // The token is worth nothing once the run ends; the file goes too.
        std::error_code ec;
        const std::filesystem::path file = os::pathFromUtf8(tokenFile_, ec);
        if (!ec) std::filesystem::remove(file, ec);
    }
}

bool LiveRun::failed() const
{
    return stdoutFailed_ || (text_ && text_->failed()) || (json_ && json_->failed());
}

bool LiveRun::quitRequested() const
{
    return table_ != nullptr && table_->quitRequested();
}

int LiveRun::finish(int status)
{
    stopConsumers();
    if (std::fflush(stdout) != 0 && !stdoutFailed_) {
        stdoutFailed_ = true;
        stdoutError_ = errno;
    }
    stopCompleted();
    const bool textFailed = text_ && text_->failed();
    const bool jsonFailed = json_ && json_->failed();
    if (textFailed || jsonFailed || stdoutFailed_) {
        const int error = textFailed ? text_->error() : jsonFailed ? json_->error() : stdoutError_;
        reportError(std::string("cannot write to standard output: ") + std::strerror(error));
    }
    // Journal records kept to the end were never written: told, and the run
    // fails.
    const bool fileComplete =
        !journal_ || reportUnwritten(journal_->backlog(), "journal", options_.journalPath);
    const bool daysComplete =
        !dailyJournal_ || reportUnwritten(dailyJournal_->backlog(), "journal", options_.journalDir);
    const bool journalComplete = fileComplete && daysComplete;
    return failed() || !journalComplete ? exitFailure : status;
}

} // namespace tarvo::cli
