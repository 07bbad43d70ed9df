#include "tools/cli/live_run.h"

#include <cstdio>
#include <iostream>

#include "http/listen_address.h"
#include "http/map_feed.h"
#include "http/server.h"
#include "terminal/stream_capture.h"
#include "terminal/table_view.h"
#include "tools/cli/display_output.h"

namespace tarvo::cli {

namespace {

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
    if (options_.table && options_.format != "text") {
        error = "--table and --format " + options_.format + " would both write to standard output";
        return false;
    }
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
        table->setStatusSource([capture = stderrCapture_.get()] { return capture->lastLine(); });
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
        std::cerr << "tarvo-cli: live map at http://" << host << ":" << http_->port() << "/" << std::endl;
    }
    // Consumers in the order they get each record: files first.
    for (auto& consumer : consumers_)
        pipeline_.add(*consumer);
    return true;
}

DisplaySink& LiveRun::displaySink()
{
    if (text_) return *text_;
    return null_;
}

void LiveRun::tick()
{
    std::fflush(stdout);
    pipeline_.tick();
}

void LiveRun::finish()
{
    if (finished_) return;
    finished_ = true;
    std::fflush(stdout);
    consumers_.clear();
    table_ = nullptr;
    stderrCapture_.reset(); // after the screen is gone
    http_.reset();
}

bool LiveRun::outputFailed() const
{
    return text_ && text_->failed();
}

bool LiveRun::quitRequested() const
{
    return table_ != nullptr && table_->quitRequested();
}

} // namespace tarvo::cli
