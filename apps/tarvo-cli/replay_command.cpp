#include <CLI/CLI.hpp>

#include <memory>
#include <string>
#include <vector>

#include "receive/line_assembler.h"
#include "sources/input_files.h"
#include "sources/received_lines.h"
#include "sources/replay_input.h"
#include "sources/replay_timeline.h"
#include "tarvo-cli/commands.h"
#include "tarvo-cli/display_output.h"
#include "tarvo-cli/file_inputs.h"
#include "tarvo-cli/live_options.h"
#include "tarvo-cli/live_run.h"
#include "tarvo-cli/monitor_signals.h"
#include "utc/clock.h"

namespace tarvo::cli {

namespace {

struct ReplayOptions {
    std::vector<std::string> journals;
    double speed = 1;
    LiveOptions live;
};

int runReplay(const ReplayOptions& options)
{
    if (!options.live.ognCallsign.empty()) {
        reportError("replay: --ogn is refused: the Open Glider Network takes what is being received now, and "
                    "a replay would send old positions to it as if they were");
        return exitUsage;
    }
    installStopRequestHandlers();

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
    LiveRun run(options.live, clock);
    std::string error;
    if (!run.start(error)) {
        reportError(error);
        return run.startFailure();
    }

    // The lines go through an assembler as if received, so that the text
    // format shows them as monitor does.
    LineAssembler assembler;
    sources::ReceivedLines lines(assembler, run.displaySink(), &run.pipeline(),
                                 sources::ReceivedLines::BytesTimed::Never);
    sources::BadLines bad(reportError);
    sources::ReplayInput input(journals, timeline, lines, bad);
    sources::LiveLoop(input, run, stopRequested).run();

    run.tick();
    int status = bad.total() > 0 ? exitFailure : exitOk;
    if (journals.failed()) {
        reportError(journals.error());
        status = exitFailure;
    }
    return run.finish(status);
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
