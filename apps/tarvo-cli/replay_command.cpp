#include <CLI/CLI.hpp>

#include <memory>
#include <string>
#include <vector>

#include "os/stop_signals.h"
#include "receive/line_assembler.h"
#include "record/clock.h"
#include "run/display_output.h"
#include "run/live_run.h"
#include "sources/input_files.h"
#include "sources/received_lines.h"
#include "sources/replay_input.h"
#include "sources/replay_timeline.h"
#include "tarvo-cli/commands.h"
#include "tarvo-cli/file_inputs.h"
#include "tarvo-cli/options.h"

namespace tarvo::cli {

namespace {

struct ReplayOptions {
    std::vector<std::string> journals;
    double speed = 1;
    run::LiveOptions live;
};

int runReplay(const ReplayOptions& options)
{
    if (!options.live.ognCallsign.empty()) {
        run::reportError(
            "replay: --ogn is refused: the Open Glider Network takes what is being received now, and "
            "a replay would send old positions to it as if they were");
        return run::exitUsage;
    }
    os::installStopRequestHandlers();

    sources::InputSequence journals;
    if (!openFileInputs(journals, options.journals, false, sources::InputSequence::Folders::JournalsOnly))
        return run::exitFailure;
    for (const sources::Input& input : journals.inputs()) {
        if (input.kind && *input.kind != sources::InputKind::Journal) {
            run::reportError(input.name +
                             " is not a journal (JSON Lines); a log is read by 'decode' or 'follow'");
            return run::exitUsage;
        }
    }

    record::SystemClock wall;
    sources::ReplayTimeline timeline(options.speed);
    sources::ReplayClock clock(timeline, wall, sources::steadyNowMs);
    run::LiveRun liveRun(options.live, clock);
    std::string error;
    if (!liveRun.start(error)) {
        run::reportError(error);
        return liveRun.startFailure();
    }

    // The lines go through an assembler as if received, so that the text
    // format shows them as monitor does.
    LineAssembler assembler;
    sources::ReceivedLines lines(assembler, liveRun.displaySink(), &liveRun.pipeline(),
                                 sources::ReceivedLines::BytesTimed::Never);
    sources::BadLines bad(run::reportError);
    sources::ReplayInput input(journals, timeline, lines, bad);
    sources::LiveLoop(input, liveRun, os::stopRequested).run();

    liveRun.tick();
    int status = bad.total() > 0 ? run::exitFailure : run::exitOk;
    if (journals.failed()) {
        run::reportError(journals.error());
        status = run::exitFailure;
    }
    return liveRun.finish(status);
}

} // namespace

void addReplayCommand(CLI::App& app, int& exitCode)
{
    auto options = std::make_shared<ReplayOptions>();
    CLI::App* command = app.add_subcommand(
        "replay", "Play journals back in their own timing, as if their lines were being received");
    command
        ->add_option("JOURNAL", options->journals,
                     "The journals (JSON Lines with times) or folders of them, in time order; - for standard "
                     "input")
        ->required()
        ->type_name("FILE");
    command->add_option("--speed", options->speed, "How many times as fast as it was received; 0: no waiting")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    addLiveOptions(*command, options->live);
    command->callback([options, &exitCode] { exitCode = runReplay(*options); });
}

} // namespace tarvo::cli
