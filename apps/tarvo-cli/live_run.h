#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "display/display_line.h"
#include "http/send_gate.h"
#include "journal/daily_journal.h"
#include "journal/json_lines_output.h"
#include "record/pipeline.h"
#include "sources/live_loop.h"
#include "tarvo-cli/live_options.h"
#include "utc/clock.h"

namespace tarvo::terminal {
class StreamCapture;
class TableView;
} // namespace tarvo::terminal
namespace tarvo::traffic {
class TrafficState;
}
namespace tarvo::http {
class Server;
struct StationStatus;
} // namespace tarvo::http
namespace tarvo::ogn {
class Uplink;
}

namespace tarvo::cli {

class StreamSink;
class StatusFile;

// Wires a live source to the consumers its options ask for: the display
// lines (or JSON) on standard output, the journal, the one traffic state
// with the table and the map that show it, the uplink. The source feeds the
// assembler, which gives lines to pipeline(); the live loop ticks the run.
class LiveRun final : public sources::LiveOutputs {
  public:
    // What the source gives first. Backlog: lines that were there before the
    // run started (a followed log read from its beginning), until the
    // pipeline is told that it has caught up; nothing of it goes to the
    // live network.
    enum class Start { Live, Backlog };

    LiveRun(const LiveOptions& options, const record::Clock& clock, Start start = Start::Live);
    ~LiveRun() override;
    LiveRun(const LiveRun&) = delete;
    LiveRun& operator=(const LiveRun&) = delete;

    // Opens files, starts servers and threads. False with a message in
    // `error` when one of them cannot start or the options do not go
    // together; startFailure() is then the exit status that says which.
    bool start(std::string& error);
    int startFailure() const;

    record::Pipeline& pipeline() { return pipeline_; }
    // Where the assembler puts display lines: standard output in the text
    // format, nowhere otherwise.
    DisplaySink& displaySink();
    // The one traffic state, with --table or --http; nullptr otherwise.
    traffic::TrafficState* traffic() { return traffic_.get(); }

    // A line for the journal, when there is one, that is not a received
    // line's record (a frame sent: journal/sent_json.h).
    void journalJson(std::string_view json);

    // What the source adds to the station's status (/api/status, /metrics):
    // its name and state. Called on the receive loop.
    void setInputStatus(std::function<void(http::StationStatus&)> fill) { inputStatus_ = std::move(fill); }

    // Before start(), with --http: the map's page may send messages through
    // `handler` (on the server's thread). start() makes the token, writes it
    // to `tokenFile` (empty: the default place) and prints both.
    void setSendHandler(http::SendHandler handler, std::string tokenFile)
    {
        sendHandler_ = std::move(handler);
        tokenFile_ = std::move(tokenFile);
    }

    // After start(): the journal, the station's position, the map's address,
    // the uplinks and the status file, for the start line.
    std::string describe() const;
    // After start(), with --http: http://HOST:PORT/.
    std::string mapAddress() const;

    // About every 100 ms: flushes standard output, gives consumers the time.
    void tick() override;
    // True once standard output could not be written (a closed pipe): the
    // run should end. The journal (a file or daily files) keeps what it
    // cannot write, retries, and the run goes on (see WriteBacklog).
    bool failed() const override;
    // True once the user asked a full-screen view to quit (q in the table).
    bool quitRequested() const override;

    // After the last line: flushes and stops everything (the last records
    // reach every file before this returns), tells the signal handlers that
    // the run is done, and says on standard error what could not be written
    // and why. The exit status: `status`, or 1 when an output failed.
    int finish(int status);

  private:
    void stopConsumers();
    void fillStatus(http::StationStatus& out) const;
    bool startSending(const std::string& token, std::string& error);

    const LiveOptions& options_;
    const Start start_;
    bool optionsRefused_ = false;
    record::Pipeline pipeline_;
    std::unique_ptr<StreamSink> text_;
    journal::FilePtr journalFile_; // before journal_, which writes to it
    std::unique_ptr<journal::JsonLinesOutput> journal_;
    std::unique_ptr<journal::DailyJournal> dailyJournal_; // --journal-dir
    std::unique_ptr<journal::JsonLinesOutput> json_;      // --format json
    NoDisplayLines noDisplay_;
    // The state of the air that the table and the map show, one for both:
    // what one changes (a help call acknowledged) the other shows.
    std::unique_ptr<traffic::TrafficState> traffic_;
    std::vector<std::unique_ptr<record::RecordConsumer>> consumers_;
    std::unique_ptr<ogn::Uplink> uplink_;  // behind its gate in consumers_, with --ogn
    terminal::TableView* table_ = nullptr; // in consumers_, with --table
    std::unique_ptr<terminal::StreamCapture> stderrCapture_;
    std::unique_ptr<http::Server> http_; // the live map; stopped after the consumers
    std::unique_ptr<StatusFile> statusFile_;
    std::function<void(http::StationStatus&)> inputStatus_;
    http::SendHandler sendHandler_;
    std::string tokenFile_; // written by start(), removed at the end
    bool tokenWritten_ = false;
    int stdoutError_ = 0; // errno of a failed flush of standard output
    bool stdoutFailed_ = false;
    bool stopped_ = false;
};

} // namespace tarvo::cli
