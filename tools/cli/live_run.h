#pragma once

#include <memory>
#include <string>
#include <vector>

#include "journal/json_lines_output.h"
#include "live/clock.h"
#include "live/pipeline.h"
#include "receive/display_line.h"
#include "tools/cli/live_options.h"

namespace tarvo::terminal {
class StreamCapture;
class TableView;
} // namespace tarvo::terminal
namespace tarvo::http {
class Server;
}

namespace tarvo::cli {

class StreamSink;

// Wires a live source to the consumers its options ask for: the display
// lines (or JSON) on standard output, the journal, the table, the map, the
// uplink. The source feeds the assembler, which gives lines to pipeline().
class LiveRun {
  public:
    LiveRun(const LiveOptions& options, const live::Clock& clock);
    ~LiveRun();
    LiveRun(const LiveRun&) = delete;
    LiveRun& operator=(const LiveRun&) = delete;

    // Opens files, starts servers and threads. False with a message in
    // `error` when one of them cannot start (a usage error for the caller).
    bool start(std::string& error);

    live::Pipeline& pipeline() { return pipeline_; }
    // Where the assembler puts display lines: standard output in the text
    // format, nowhere otherwise.
    DisplaySink& displaySink();

    // About every 100 ms: flushes standard output, gives consumers the time.
    void tick();
    // After the last line: flushes and stops everything; the last records
    // reach every file before this returns.
    void finish();

    // True once standard output could not be written (a closed pipe), or
    // the journal (a full disk): the run should end.
    bool outputFailed() const;
    // True once the user asked a full-screen view to quit (q in the table).
    bool quitRequested() const;
    // Says on standard error what could not be written, and why.
    void reportFailure() const;

  private:
    class NullSink final : public DisplaySink {
      public:
        void addLine(const DisplayLine&) override {}
        bool takesLines() const override { return false; }
    };

    const LiveOptions& options_;
    live::Pipeline pipeline_;
    std::unique_ptr<StreamSink> text_;
    journal::FilePtr journalFile_; // before journal_, which writes to it
    std::unique_ptr<journal::JsonLinesOutput> journal_;
    std::unique_ptr<journal::JsonLinesOutput> json_; // --format json
    NullSink null_;
    std::vector<std::unique_ptr<live::RecordConsumer>> consumers_;
    terminal::TableView* table_ = nullptr; // in consumers_, with --table
    std::unique_ptr<terminal::StreamCapture> stderrCapture_;
    bool finished_ = false;
    std::unique_ptr<http::Server> http_; // the live map; stopped after the consumers
};

} // namespace tarvo::cli
