#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "display/display_line.h"
#include "http/send_gate.h"
#include "record/pipeline.h"
#include "run/live_options.h"
#include "run/outlet.h"
#include "sources/live_loop.h"
#include "utc/clock.h"

namespace tarvo::traffic {
class TrafficState;
}
namespace tarvo::health {
struct StationStatus;
}

namespace tarvo::run {

// Wires a live source to the outlets its options ask for, made by walking
// the outlet table (outlet_table.cpp): the display lines (or JSON) on
// standard output, the journal, the one traffic state with the table and
// the map that show it, the status, the uplinks. The source feeds the
// assembler, which gives lines to pipeline(); the live loop ticks the run.
class LiveRun final : public sources::LiveOutputs {
  public:
    using Start = run::Start;

    LiveRun(const LiveOptions& options, const record::Clock& clock, Start start = Start::Live,
            const OutletTable& table = outletTable());
    ~LiveRun() override;
    LiveRun(const LiveRun&) = delete;
    LiveRun& operator=(const LiveRun&) = delete;

    // Makes every outlet the options want, in the table's order: opens
    // files, starts servers and threads. False with a message in `error`
    // when one of them cannot start or the options do not go together;
    // startFailure() is then the exit status that says which.
    bool start(std::string& error);
    int startFailure() const;

    record::Pipeline& pipeline() { return pipeline_; }
    // Where the assembler puts display lines: standard output in the text
    // format, nowhere otherwise.
    display::DisplaySink& displaySink();
    // The one traffic state, with --table or --http; nullptr otherwise.
    traffic::TrafficState* traffic() { return parts_.traffic; }

    // A line for the journal, when there is one, that is not a received
    // line's record (a frame sent: journal/sent_json.h).
    void journalJson(std::string_view json);

    // What the source adds to the station's status (/api/status, /metrics):
    // its name and state. Called on the receive loop.
    void setInputStatus(std::function<void(health::StationStatus&)> fill) { inputStatus_ = std::move(fill); }

    // Before start(), with --http: the map's page may send messages through
    // `handler` (on the server's thread). start() makes the token, writes it
    // to `tokenFile` (empty: the default place) and prints both.
    void setSendHandler(http::SendHandler handler, std::string tokenFile)
    {
        parts_.sendHandler = std::move(handler);
        parts_.tokenFile = std::move(tokenFile);
    }

    // After start(): the journal, the station's position, the map's address,
    // the uplinks and the status file, for the start line.
    std::string describe() const;

    // About every 100 ms: flushes standard output, gives consumers the time.
    void tick() override;
    // True once standard output could not be written (a closed pipe): the
    // run should end. The journal (a file or daily files) keeps what it
    // cannot write, retries, and the run goes on (see receive::WriteBacklog).
    bool failed() const override;
    // True once the user asked a full-screen view to quit (q in the table).
    bool quitRequested() const override;

    // After the last line: stops every outlet in the table's stop order
    // (the last records reach every file before this returns), tells the
    // signal handlers that the run is done, and says on standard error what
    // could not be written and why. The exit status: `status`, or 1 when an
    // output failed.
    int finish(int status);

  private:
    void stopOutlets();
    void fillStatus(health::StationStatus& out) const;

    const LiveOptions& options_;
    const OutletTable& table_;
    bool optionsRefused_ = false;
    record::Pipeline pipeline_;
    RunParts parts_;
    // Made in the table's order; stopped by the rows' stop order.
    struct Made {
        const OutletRow* row;
        std::unique_ptr<Outlet> outlet;
    };
    std::vector<Made> outlets_;
    display::NoDisplayLines noDisplay_;
    std::function<void(health::StationStatus&)> inputStatus_;
    int stdoutError_ = 0; // errno of a failed flush of standard output
    bool stdoutFailed_ = false;
    bool stopped_ = false;
};

} // namespace tarvo::run
