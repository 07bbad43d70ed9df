/*
 * LiveRun connects a live source's pipeline to the outputs chosen by its options. start() adds the
 * journal to the pipeline first, then any JSON output on standard output. It then adds the owned
 * consumers in order: table, map feed, OGN uplink. tick() flushes standard output before ticking
 * the pipeline. finish() runs only once, and the destructor also calls it. It destroys the
 * consumers, flushes the JSON and journal outputs, then releases the stderr capture and the HTTP
 * server.
 */
#include "tools/cli/live_run.h"

#include <cstdio>
#include <cstring>
#include <iostream>

#include "http/listen_address.h"
#include "http/map_feed.h"
#include "http/server.h"
#include "terminal/stream_capture.h"
#include "terminal/table_view.h"
#include "tools/cli/display_output.h"
#include "tools/cli/ogn_uplink.h"

namespace tarvo::cli {

namespace {

// Converts minutes to milliseconds and drops any fraction: 10 minutes gives 600000 ms and 30
// minutes gives 1800000 ms.
traffic::Options trafficOptions(const LiveOptions& options)
{
    traffic::Options out;
    out.station = options.station;
    out.aircraftTtlMs = static_cast<live::TimeMs>(options.aircraftTtlMin * 60'000);
    out.stationTtlMs = static_cast<live::TimeMs>(options.stationTtlMin * 60'000);
    return out;
}

} // namespace

LiveRun::LiveRun(const LiveOptions& options, const live::Clock& clock) : options_(options), pipeline_(clock)
{
}

LiveRun::~LiveRun()
{
    finish();
}

bool LiveRun::start(std::string& error)
{
    // The table is also what standard output shows, so only the text format may be combined with
    // it. In that case no StreamSink is made.
    if (options_.table && options_.format != "text") {
        error = "--table and --format " + options_.format + " would both write to standard output";
        return false;
    }
    // The journal first: each record is on disk before anything slower
    // sees it.
    if (!options_.journalPath.empty()) {
        journalFile_ = journal::openJournal(options_.journalPath, error);
        if (!journalFile_) return false;
        journal_ = std::make_unique<journal::JsonLinesOutput>(journalFile_.get(),
                                                              journal::JsonLinesOutput::Flush::EveryLine);
        pipeline_.add(*journal_);
    }
    if (options_.format == "json") {
        // The call passes Text mode even though JSON is being written.
        prepareStandardOutput(OutputMode::Text); // binary, UTF-8 on a Windows console
        json_ = std::make_unique<journal::JsonLinesOutput>(stdout, journal::JsonLinesOutput::Flush::Blocks);
        pipeline_.add(*json_);
    }
    // Display text goes to standard output only in the text format without a table, so at most one
    // of text_, json_ and the table writes there.
    if (options_.format == "text" && !options_.table) {
        const OutputMode mode = options_.bytes ? OutputMode::Bytes : OutputMode::Text;
        prepareStandardOutput(mode);
        text_ = std::make_unique<StreamSink>(stdout, mode);
    }
    if (options_.table) {
        auto screen = terminal::openScreen(error);
        if (!screen) return false;
        auto table = std::make_unique<terminal::TableView>(std::move(screen), trafficOptions(options_));
        // Warnings would tear the picture: they show in its status line and
        // reach standard error when the table is gone.
        stderrCapture_ = std::make_unique<terminal::StreamCapture>(std::cerr);
        // The lambda keeps a raw pointer to the capture. finish() destroys the table before
        // resetting the capture, so the pointer never outlives what it points to.
        table->setStatusSource([capture = stderrCapture_.get()] { return capture->lastLine(); });
        // A non-owning pointer to the table, which consumers_ owns; it is used only by
        // quitRequested and cleared in finish.
        table_ = table.get();
        consumers_.push_back(std::move(table));
    }
    if (options_.http) {
        http::ServerOptions serverOptions;
        serverOptions.address = options_.http->address;
        serverOptions.port = options_.http->port;
        serverOptions.notice = [](const std::string& text) {
            std::cerr << "tarvo-cli: " << text << std::endl;
        };
        http_ = std::make_unique<http::Server>();
        if (!http_->start(serverOptions, error)) return false;
        if (!http::isLoopback(options_.http->address))
            std::cerr << "tarvo-cli: warning: the live map is open to every machine that reaches "
                      << options_.http->address << "; it has no password\n";
        auto feed = std::make_unique<http::MapFeed>(*http_, trafficOptions(options_));
        feed->publish();
        consumers_.push_back(std::move(feed));
        std::string host = options_.http->address;
        if (host.find(':') != std::string::npos) host = "[" + host + "]";
        // The port comes from the running server, not from the option, so a requested port of 0
        // shows the port that was actually picked.
        std::cerr << "tarvo-cli: live map at http://" << host << ":" << http_->port() << "/" << std::endl;
    }
    if (!options_.ognCallsign.empty()) consumers_.push_back(makeOgnUplink(options_, pipeline_.clock()));
    // Consumers in the order they get each record: files first.
    for (auto& consumer : consumers_)
        pipeline_.add(*consumer);
    return true;
}

DisplaySink& LiveRun::displaySink()
{
    if (text_) return *text_;
    // Without text output the assembler gets a sink whose takesLines() is false.
    return null_;
}

void LiveRun::tick()
{
    // Flushing before the pipeline tick sends the display lines written since the last tick
    // straight to their reader.
    std::fflush(stdout);
    pipeline_.tick();
}

void LiveRun::finish()
{
    // The guard makes finish() safe to call both directly and from the destructor.
    if (finished_) return;
    finished_ = true;
    std::fflush(stdout);
    // The consumers are destroyed before the JSON and journal flush, before the capture is
    // released, and before the server they may publish to is stopped.
    consumers_.clear();
    if (json_) json_->flush();
    if (journal_) journal_->flush();
    table_ = nullptr;
    stderrCapture_.reset(); // after the screen is gone
    http_.reset();
}

bool LiveRun::outputFailed() const
{
    return (text_ && text_->failed()) || (json_ && json_->failed()) || (journal_ && journal_->failed());
}

void LiveRun::reportFailure() const
{
    // ferror(stdout) also catches standard-output failures that no sink tracks. The errno text is
    // added only when the JSON output recorded an error.
    if ((text_ && text_->failed()) || (json_ && json_->failed()) || std::ferror(stdout)) {
        std::cerr << "tarvo-cli: cannot write to standard output";
        if (json_ && json_->error() != 0) std::cerr << ": " << std::strerror(json_->error());
        std::cerr << '\n';
    }
    if (journal_ && journal_->failed())
        std::cerr << "tarvo-cli: cannot write journal '" << options_.journalPath
                  << "': " << std::strerror(journal_->error()) << '\n';
}

bool LiveRun::quitRequested() const
{
    // Without --table nothing can ask to quit, so this is always false.
    return table_ != nullptr && table_->quitRequested();
}

} // namespace tarvo::cli
