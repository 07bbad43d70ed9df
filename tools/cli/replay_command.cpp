/*
 * Plays a journal, from a file or standard input, back through the live pipeline, paced by the
 * times recorded in it. runReplay opens the input, peeks at it to reject anything that is not a
 * journal, and starts a LiveRun on a ReplayClock built from the ReplayTimeline. It then reads the
 * journal line by line, skipping blank and unreadable ones, and waits until each entry is due.
 * Each entry's text and a newline go through a LineAssembler whose observer, JournalTimedLines,
 * dispatches the line with the entry's journal time. The run is ticked about every tickMs while
 * waiting and after each entry, then ticked and finished once at the end.
 */
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "journal/journal_line.h"
#include "live/clock.h"
#include "live/pipeline.h"
#include "receive/line_assembler.h"
#include "sources/replay_timeline.h"
#include "sources/stream_input.h"
#include "tools/cli/commands.h"
#include "tools/cli/display_output.h"
#include "tools/cli/live_options.h"
#include "tools/cli/live_run.h"
#include "tools/cli/monitor_signals.h"
#include "tools/cli/string_byte_source.h"

namespace tarvo::cli {

namespace {

// Milliseconds between run ticks, kept both while waiting for an entry and between entries.
constexpr std::int64_t tickMs = 100;

// Gives the assembler's lines to the pipeline with the journal's time of
// the line being replayed, not the time of replaying it.
class JournalTimedLines final : public LineObserver {
  public:
    explicit JournalTimedLines(live::Pipeline& pipeline) : pipeline_(pipeline) {}
    // runReplay sets time just before each receiveTick, so every line completed in that tick
    // carries the time of the entry being fed.
    void lineCompleted(const ReceivedLine& line) override
    {
        pipeline_.dispatch(live::withoutLineEnd(line.view()), time);
    }
    // Empty until the first entry, then holds the last entry's time until the next one is set.
    std::optional<live::TimeMs> time;

  private:
    live::Pipeline& pipeline_;
};

struct ReplayOptions {
    std::string journalPath;
    // Rate relative to the journal's own timing; the option's check keeps it from going negative.
    double speed = 1;
    LiveOptions live;
};

// Monotonic milliseconds, so the pacing and ticking are not disturbed when the wall clock is
// changed.
std::int64_t steadyNowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int runReplay(const ReplayOptions& options)
{
    installStopRequestHandlers();

    const bool fromStdin = options.journalPath == "-";
    const std::string shownName = fromStdin ? std::string("standard input") : options.journalPath;
    // A null pointer never calls fclose, so standard input is left open and only a file this
    // function opened is closed.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> owned(nullptr, std::fclose);
    std::FILE* file = stdin;
    if (fromStdin) {
        setBinaryMode(stdin);
    } else {
        owned.reset(std::fopen(options.journalPath.c_str(), "rb"));
        if (!owned) {
            std::cerr << "tarvo-cli: cannot open '" << options.journalPath << "': " << std::strerror(errno)
                      << '\n';
            return exitUsage;
        }
        file = owned.get();
    }
    sources::StreamInput input(file);
    // An empty peek passes this check, so empty input replays nothing and exits normally.
    if (!input.peek().empty() && !journal::looksLikeJournal(input.peek())) {
        std::cerr << "tarvo-cli: " << shownName
                  << " is not a journal (JSON Lines); a log is read by 'decode' or 'follow'\n";
        return exitUsage;
    }

    live::SystemClock wall;
    sources::ReplayTimeline timeline(options.speed);
    sources::ReplayClock clock(timeline, wall, steadyNowMs);
    LiveRun run(options.live, clock);
    std::string error;
    if (!run.start(error)) {
        std::cerr << "tarvo-cli: " << error << '\n';
        return exitUsage;
    }

    // The lines go through an assembler as if received, so that the text
    // format shows them as monitor does.
    LineAssembler assembler;
    JournalTimedLines timed(run.pipeline());
    assembler.setLineObserver(&timed);
    std::string bytes;

    // The first tick comes tickMs after setup.
    std::int64_t nextTick = steadyNowMs() + tickMs;
    auto tickIfDue = [&] {
        if (steadyNowMs() < nextTick) return;
        run.tick();
        // Measured after the tick, so a slow tick pushes the next one back rather than causing a
        // burst of catch-up ticks.
        nextTick = steadyNowMs() + tickMs;
    };

    std::string line;
    bool cut = false;
    // Counts every line read, blank ones included, so the messages name the journal's own line
    // numbers.
    std::uint64_t number = 0;
    std::uint64_t bad = 0;
    while (!stopRequested() && !run.outputFailed() && input.nextLine(line, cut)) {
        ++number;
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        // A line that nextLine reports as cut is never parsed.
        const auto entry = cut ? std::nullopt : journal::readJournalLine(line, error);
        if (!entry) {
            // Only the first five skipped lines are reported; later ones are skipped silently.
            if (++bad <= 5)
                std::cerr << "tarvo-cli: " << shownName << ':' << number << ": skipped, " << error << '\n';
            continue;
        }
        // When dueAt gives no time, the entry goes out at once without waiting.
        if (const auto due = timeline.dueAt(entry->time, steadyNowMs())) {
            for (std::int64_t now = steadyNowMs(); now < *due && !stopRequested(); now = steadyNowMs()) {
                // Sleeps until the entry is due or the next tick, whichever comes first, and at
                // least 1 ms. For example, if the entry is due in 250 ms and the tick in 40 ms, it
                // sleeps 40 ms, ticks, and loops again.
                const std::int64_t wait = std::min(*due - now, std::max<std::int64_t>(nextTick - now, 1));
                std::this_thread::sleep_for(std::chrono::milliseconds(wait));
                tickIfDue();
            }
            // A stop during the wait drops the pending entry.
            if (stopRequested()) break;
        }
        bytes.assign(entry->line);
        bytes += '\n';
        timed.time = entry->time;
        // Reads bytes in place, so bytes must stay unchanged until receiveTick returns.
        StringByteSource source(bytes);
        assembler.receiveTick(source, run.displaySink());
        timeline.given(entry->time);
        tickIfDue();
    }
    if (input.failed())
        std::cerr << "tarvo-cli: cannot read '" << shownName << "': " << std::strerror(input.error()) << '\n';

    run.tick();
    run.finish();
    // Flushing here catches write errors that buffering could still be hiding.
    const bool outputFailed = std::fflush(stdout) != 0 || run.outputFailed();
    stopCompleted();
    if (outputFailed) {
        std::cerr << "tarvo-cli: cannot write to standard output\n";
        return exitFailure;
    }
    // Output failure takes precedence; a read error alone exits with exitUsage.
    return input.failed() ? exitUsage : exitOk;
}

} // namespace

void addReplayCommand(CLI::App& app, int& exitCode)
{
    // Shared so the callback, which runs after parsing, still sees the parsed values after this
    // function returns.
    auto options = std::make_shared<ReplayOptions>();
    CLI::App* command = app.add_subcommand(
        "replay", "Play a journal back in its own timing, as if its lines were being received");
    command
        ->add_option("JOURNAL", options->journalPath,
                     "The journal (JSON Lines with times); - for standard input")
        ->required()
        ->type_name("FILE");
    command->add_option("--speed", options->speed, "How many times as fast as it was received; 0: no waiting")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    addLiveOptions(*command, options->live);
    // exitCode is captured by reference, so it must outlive the parse.
    command->callback([options, &exitCode] { exitCode = runReplay(*options); });
}

} // namespace tarvo::cli
