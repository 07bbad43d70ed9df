#include <CLI/CLI.hpp>

#include <memory>
#include <string>

#include "http/station_status.h"
#include "os/stop_signals.h"
#include "receive/line_assembler.h"
#include "record/clock.h"
#include "run/live_run.h"
#include "sources/follow_input.h"
#include "sources/received_lines.h"
#include "tarvo-cli/commands.h"
#include "tarvo-cli/options.h"

namespace tarvo::cli {

namespace {

struct FollowOptions {
    std::string logPath;
    bool fromEnd = false;
    run::LiveOptions live;
};

int runFollow(const FollowOptions& options)
{
    os::installStopRequestHandlers();

    record::SystemClock clock;
    run::LiveRun liveRun(options.live, clock,
                         options.fromEnd ? run::LiveRun::Start::Live : run::LiveRun::Start::Backlog);
    std::string error;
    if (!liveRun.start(error)) {
        run::reportError(error);
        return liveRun.startFailure();
    }

    // No log of its own: the lines are in the log being followed.
    LineAssembler assembler;
    sources::ReceivedLines lines(assembler, liveRun.displaySink(), &liveRun.pipeline(),
                                 sources::ReceivedLines::BytesTimed::WhenRead);
    sources::BadLines bad(run::reportError);
    sources::FollowInput input(options.logPath, options.fromEnd, lines, liveRun.pipeline(), bad,
                               run::reportError);
    run::reportError("following " + options.logPath + (options.fromEnd ? " from its end" : "") +
                     "; Ctrl-C ends");

    liveRun.setInputStatus([&options](http::StationStatus& status) {
        status.input = options.logPath;
        status.inputState = "file";
    });
    sources::LiveLoop(input, liveRun, os::stopRequested).run();
    return liveRun.finish(bad.total() > 0 ? run::exitFailure : run::exitOk);
}

} // namespace

void addFollowCommand(CLI::App& app, int& exitCode)
{
    auto options = std::make_shared<FollowOptions>();
    CLI::App* command = app.add_subcommand(
        "follow",
        "Follow a log that Tarvo (or 'monitor --log') is writing, or a journal, line by line as it grows, "
        "until Ctrl-C");
    command->add_option("LOG", options->logPath, "The log or journal file")->required()->type_name("FILE");
    command->add_flag("--from-end", options->fromEnd,
                      "Skip what the file holds already (default: read it first, then follow)");
    addLiveOptions(*command, options->live);
    command->callback([options, &exitCode] { exitCode = runFollow(*options); });
}

} // namespace tarvo::cli
