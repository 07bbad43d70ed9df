#include "run/live_commands.h"

#include <memory>
#include <string>

#include "health/station_status.h"
#include "os/stop_signals.h"
#include "run/exit_status.h"
#include "run/file_lines.h"
#include "run/live_run.h"
#include "run/report_error.h"
#include "sources/follow_input.h"
#include "utc/clock.h"

namespace tarvo::run {

int runFollow(const FollowOptions& options)
{
    os::installStopRequestHandlers();

    record::SystemClock clock;
    LiveRun liveRun(options.live, clock, options.fromEnd ? LiveRun::Start::Live : LiveRun::Start::Backlog);
    std::string error;
    if (!liveRun.start(error)) {
        reportError(error);
        return liveRun.startFailure();
    }

    FileLines lines(liveRun, sources::ReceivedLines::BytesTimed::WhenRead);
    sources::FollowInput input(options.logPath, options.fromEnd, lines.lines(), liveRun.pipeline(),
                               lines.bad(), reportError);
    reportError("following " + options.logPath + (options.fromEnd ? " from its end" : "") + "; Ctrl-C ends");

    liveRun.setInputStatus([&options](health::StationStatus& status) {
        status.input = options.logPath;
        status.inputState = "file";
    });
    sources::LiveLoop(input, liveRun, os::stopRequested).run();
    return liveRun.finish(lines.status());
}

} // namespace tarvo::run
