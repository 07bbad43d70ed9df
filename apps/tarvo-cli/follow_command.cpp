#include <CLI/CLI.hpp>

#include <memory>
#include <string>

#include "http/station_status.h"
#include "receive/line_assembler.h"
#include "sources/follow_input.h"
#include "sources/received_lines.h"
#include "tarvo-cli/commands.h"
#include "tarvo-cli/live_options.h"
#include "tarvo-cli/live_run.h"
#include "tarvo-cli/monitor_signals.h"
#include "utc/clock.h"

namespace tarvo::cli {

namespace {

struct FollowOptions {
    std::string logPath;
    bool fromEnd = false;
    LiveOptions live;
};

int runFollow(const FollowOptions& options)
{
    installStopRequestHandlers();

    record::SystemClock clock;
    LiveRun run(options.live, clock, options.fromEnd ? LiveRun::Start::Live : LiveRun::Start::Backlog);
    std::string error;
    if (!run.start(error)) {
        reportError(error);
        return run.startFailure();
    }

    // No log of its own: the lines are in the log being followed.
    LineAssembler assembler;
    sources::ReceivedLines lines(assembler, run.displaySink(), &run.pipeline(),
                                 sources::ReceivedLines::BytesTimed::WhenRead);
    sources::BadLines bad(reportError);
    sources::FollowInput input(options.logPath, options.fromEnd, lines, run.pipeline(), bad, reportError);
    reportError("following " + options.logPath + (options.fromEnd ? " from its end" : "") + "; Ctrl-C ends");

    run.setInputStatus([&options](http::StationStatus& status) {
        status.input = options.logPath;
        status.inputState = "file";
    });
    sources::LiveLoop(input, run, stopRequested).run();
    return run.finish(bad.total() > 0 ? exitFailure : exitOk);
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
