#include "run/live_commands.h"

#include <memory>
#include <string>
#include <vector>

#include "os/stop_signals.h"
#include "run/display_output.h"
#include "run/exit_status.h"
#include "run/file_inputs.h"
#include "run/file_lines.h"
#include "run/live_run.h"
#include "run/report_error.h"
#include "sources/input_files.h"
#include "sources/replay_input.h"
#include "sources/replay_timeline.h"
#include "utc/clock.h"

namespace tarvo::run {

int runReplay(const ReplayOptions& options)
{
    if (!options.live.ognCallsign.empty()) {
        reportError("replay: --ogn is refused: the Open Glider Network takes what is being received now, and "
                    "a replay would send old positions to it as if they were");
        return exitUsage;
    }
    if (!options.live.weatherConfig.empty()) {
        reportError("replay: a [weather] section is refused: weather services take what is measured now, and "
                    "a replay would send old weather to them as if it were");
        return exitUsage;
    }
    os::installStopRequestHandlers();

    sources::InputSequence journals;
    if (!openFileInputs(journals, options.journals, false, sources::InputSequence::Folders::JournalsOnly))
        return exitFailure;
    for (const sources::Input& input : journals.inputs()) {
        if (input.kind && *input.kind != sources::InputKind::Journal) {
            reportError(input.name + " is not a journal (JSON Lines); a log is read by 'decode' or 'follow'");
            return exitUsage;
        }
    }

    record::SystemClock wall;
    sources::ReplayTimeline timeline(options.speed);
    sources::ReplayClock clock(timeline, wall, sources::steadyNowMs);
    // Without waiting, the whole replay is past: what feeds the present (the
    // flight apps) takes none of it.
    LiveRun liveRun(options.live, clock, options.speed == 0 ? LiveRun::Start::Backlog : LiveRun::Start::Live);
    std::string error;
    if (!liveRun.start(error)) {
        reportError(error);
        return liveRun.startFailure();
    }

    FileLines lines(liveRun, sources::ReceivedLines::BytesTimed::Never);
    sources::ReplayInput input(journals, timeline, lines.lines(), lines.bad());
    sources::LiveLoop(input, liveRun, os::stopRequested).run();

    liveRun.tick();
    int status = lines.status();
    if (journals.failed()) {
        reportError(journals.error());
        status = exitFailure;
    }
    return liveRun.finish(status);
}

} // namespace tarvo::run
