#pragma once

#include "receive/line_assembler.h"
#include "run/exit_status.h"
#include "run/live_run.h"
#include "run/report_error.h"
#include "sources/received_lines.h"

namespace tarvo::run {

// follow and replay: the lines read from files go through an assembler as
// if received, so that the text format shows them as monitor does, and to
// the run's pipeline; the bad ones are told on standard error.
class FileLines {
  public:
    FileLines(LiveRun& run, sources::ReceivedLines::BytesTimed timed)
        : lines_(assembler_, run.displaySink(), &run.pipeline(), timed), bad_(reportError)
    {
    }

    sources::ReceivedLines& lines() { return lines_; }
    sources::BadLines& bad() { return bad_; }
    // The exit status the lines leave: 1 when any was bad.
    int status() const { return bad_.total() > 0 ? exitFailure : exitOk; }

  private:
    receive::LineAssembler assembler_; // no log of its own: the lines are in the files
    sources::ReceivedLines lines_;
    sources::BadLines bad_;
};

} // namespace tarvo::run
