/*
 * Follows a log that keeps growing. Each pass polls the LogFollower for new bytes and gives them
 * to a LineAssembler, which reports completed lines to the LiveRun pipeline and display lines to
 * its sink, and then ticks the run. The loop ends on a stop request or when output fails. When the
 * follower reports that logging started again, the assembler is replaced so that a half-read line
 * from the old log is dropped.
 */
#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "live/clock.h"
#include "receive/line_assembler.h"
#include "sources/log_follower.h"
#include "tools/cli/commands.h"
#include "tools/cli/live_options.h"
#include "tools/cli/live_run.h"
#include "tools/cli/monitor_signals.h"
#include "tools/cli/string_byte_source.h"

namespace tarvo::cli {

namespace {

// The pause between polls when a poll brought little data.
constexpr auto pollPeriod = std::chrono::milliseconds(100);

struct FollowOptions {
    std::string logPath;
    bool fromEnd = false;
    LiveOptions live;
};

int runFollow(const FollowOptions& options)
{
    installStopRequestHandlers();

    live::SystemClock clock;
    LiveRun run(options.live, clock);
    std::string error;
    if (!run.start(error)) {
        std::cerr << "tarvo-cli: " << error << '\n';
        return exitUsage;
    }

    sources::LogFollower follower(options.logPath);
    // With --from-end the lines already in the log are skipped, so only lines written after this
    // point are shown.
    if (options.fromEnd) follower.skipExisting();
    std::cerr << "tarvo-cli: following " << options.logPath << (options.fromEnd ? " from its end" : "")
              << "; Ctrl-C ends\n";
    // No log of its own: the lines are in the log being followed.
    auto assembler = std::make_unique<LineAssembler>();
    assembler->setLineObserver(&run.pipeline());

    // Makes the "cannot read it" message appear once for each stretch of time the log is
    // unreadable; a successful read allows the message again later.
    bool waitingReported = false;
    std::string bytes;
    while (!stopRequested() && !run.outputFailed()) {
        bytes.clear();
        const auto poll = follower.poll(bytes);
        if (!poll.readable && !waitingReported) {
            std::cerr << "tarvo-cli: " << options.logPath << ": cannot read it (yet); waiting for it\n";
            waitingReported = true;
        } else if (poll.readable) {
            waitingReported = false;
        }
        if (poll.restarted) {
            // A start of logging: a line half read from the old log is gone.
            std::cerr << "tarvo-cli: " << options.logPath
                      << ": logging started again; reading it from the start\n";
            assembler = std::make_unique<LineAssembler>();
            // The new assembler has no observer yet, so it must be connected to the pipeline again
            // or its lines would be lost.
            assembler->setLineObserver(&run.pipeline());
        }
        // An empty poll still goes through the assembler and run.tick(), so consumers keep getting
        // the time while the log is quiet.
        StringByteSource source(bytes);
        assembler->receiveTick(source, run.displaySink());
        run.tick();
        // A full poll means more is waiting: read on without sleeping.
        if (bytes.size() < (1u << 20) / 2) std::this_thread::sleep_for(pollPeriod);
    }

    run.finish();
    // finish() runs first, so everything it flushes has been written before standard output is
    // checked.
    const bool outputFailed = std::fflush(stdout) != 0 || run.outputFailed();
    stopCompleted();
    if (outputFailed) {
        std::cerr << "tarvo-cli: cannot write to standard output\n";
        return exitFailure;
    }
    return exitOk;
}

} // namespace

// Registers "follow" and the shared live options. The options sit in a shared_ptr kept alive by
// the callback, which sets exitCode.
void addFollowCommand(CLI::App& app, int& exitCode)
{
    auto options = std::make_shared<FollowOptions>();
    CLI::App* command = app.add_subcommand(
        "follow",
        "Follow a log that Tarvo (or 'monitor --log') is writing, line by line as it grows, until Ctrl-C");
    command->add_option("LOG", options->logPath, "The log file")->required()->type_name("FILE");
    command->add_flag("--from-end", options->fromEnd,
                      "Skip what the log holds already (default: read it first, then follow)");
    addLiveOptions(*command, options->live);
    command->callback([options, &exitCode] { exitCode = runFollow(*options); });
}

} // namespace tarvo::cli
