#include "run/live_run.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "health/station_status.h"
#include "journal/json_lines_output.h"
#include "os/stop_signals.h"
#include "os/utf8_path.h"
#include "run/exit_status.h"
#include "run/report_error.h"

namespace tarvo::run {

LiveRun::LiveRun(const LiveOptions& options, const record::Clock& clock, Start start,
                 const OutletTable& table)
    : options_(options), table_(table), pipeline_(clock), parts_(options, pipeline_, start)
{
    parts_.status = [this](health::StationStatus& out) { fillStatus(out); };
}

LiveRun::~LiveRun()
{
    stopOutlets();
}

bool LiveRun::start(std::string& error)
{
    if (options_.table && options_.format != "text") {
        error = "--table and --format " + options_.format + " would both write to standard output";
        optionsRefused_ = true;
        return false;
    }
    // In the table's order, which is the order the outlets get each record.
    for (const OutletRow& row : table_) {
        if (!row.wanted(options_)) continue;
        OutletError failure;
        auto outlet = row.make(parts_, failure);
        if (!outlet) {
            error = std::move(failure.text);
            optionsRefused_ = failure.usage;
            return false;
        }
        outlets_.push_back({&row, std::move(outlet)});
    }
    return true;
}

std::string LiveRun::describe() const
{
    StartLine line;
    for (const Made& made : outlets_)
        made.outlet->describe(line);
    std::string out;
    const auto add = [&out](const std::string& part) { out += (out.empty() ? "" : ", ") + part; };
    for (const std::string& journal : line.journals)
        add(journal);
    if (line.journals.empty()) add("no journal");
    if (!line.store.empty()) add(line.store);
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
    add(line.map.empty() ? std::string("no map") : line.map);
    std::string uplinks;
    for (const std::string& uplink : line.uplinks)
        uplinks += (uplinks.empty() ? "" : " and ") + uplink;
    add(uplinks.empty() ? "no uplinks" : "uplinks: " + uplinks);
    // Only when on: the line of a run without them is as it was.
    std::string feeds;
    for (const std::string& feed : line.feeds)
        feeds += (feeds.empty() ? "" : " and ") + feed;
    if (!feeds.empty()) add("flight apps: " + feeds);
    if (!line.status.empty()) add(line.status);
    return out;
}

int LiveRun::startFailure() const
{
    return optionsRefused_ ? exitUsage : exitFailure;
}

void LiveRun::fillStatus(health::StationStatus& out) const
{
    if (inputStatus_) inputStatus_(out);
    out.lines = pipeline_.lines();
    out.journal.clear();
    out.journalBytes.reset();
    for (const Made& made : outlets_)
        made.outlet->report(out);
    // Where the journal goes, or the working folder (where a log goes).
    std::error_code ec;
    std::filesystem::path folder =
        out.journal.empty() ? std::filesystem::path(".") : os::pathFromUtf8(out.journal, ec).parent_path();
    if (ec || folder.empty()) folder = ".";
    const auto space = std::filesystem::space(folder, ec);
    if (ec)
        out.freeDiskBytes.reset();
    else
        out.freeDiskBytes = space.available;
}

display::DisplaySink& LiveRun::displaySink()
{
    if (parts_.display != nullptr) return *parts_.display;
    return noDisplay_;
}

void LiveRun::journalJson(std::string_view json)
{
    if (parts_.journal != nullptr) parts_.journal->writeJson(json);
}

void LiveRun::tick()
{
    if (std::fflush(stdout) != 0 && !stdoutFailed_) {
        stdoutFailed_ = true;
        stdoutError_ = errno;
    }
    pipeline_.tick();
}

void LiveRun::stopOutlets()
{
    if (stopped_) return;
    stopped_ = true;
    std::fflush(stdout);
    std::vector<Made*> order;
    for (Made& made : outlets_)
        order.push_back(&made);
    std::stable_sort(order.begin(), order.end(),
                     [](const Made* a, const Made* b) { return a->row->stopOrder < b->row->stopOrder; });
    for (Made* made : order)
        made->outlet->stop();
    for (Made* made : order)
        made->outlet->release();
}

bool LiveRun::failed() const
{
    return stdoutFailed_ || std::any_of(outlets_.begin(), outlets_.end(),
                                        [](const Made& made) { return made.outlet->failed(); });
}

bool LiveRun::quitRequested() const
{
    return std::any_of(outlets_.begin(), outlets_.end(),
                       [](const Made& made) { return made.outlet->quitRequested(); });
}

int LiveRun::finish(int status)
{
    stopOutlets();
    if (std::fflush(stdout) != 0 && !stdoutFailed_) {
        stdoutFailed_ = true;
        stdoutError_ = errno;
    }
    os::stopCompleted();
    const auto broken = std::find_if(outlets_.begin(), outlets_.end(),
                                     [](const Made& made) { return made.outlet->failed(); });
    if (broken != outlets_.end() || stdoutFailed_) {
        const int error = broken != outlets_.end() ? broken->outlet->error() : stdoutError_;
        reportError(std::string("cannot write to standard output: ") + std::strerror(error));
    }
    // Records kept to the end were never written: told, and the run fails.
    bool complete = true;
    for (const Made& made : outlets_)
        complete = made.outlet->complete() && complete;
    return failed() || !complete ? exitFailure : status;
}

} // namespace tarvo::run
