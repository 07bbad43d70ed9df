/*
 * Runs the simulated receiver loop on one port. Each turn checks for a stop, reads every waiting
 * byte into the enable detector and, once enabled, into ModuleCommands. It then appends due ACKs
 * and NACKs and any scheduled traffic lines to `out`, writes what the port takes, and sleeps until
 * input, room to write or the next due event. The loop ends when generation has stopped, `out` is
 * empty and no reply is pending.
 */
#include "sim/receiver_session.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <string>

#include "sim/enable_detector.h"
#include "sim/traffic_generator.h"

namespace tarvo::sim {
namespace {

using Clock = std::chrono::steady_clock;

// Lines are generated only this far ahead of the port, so a slow reader
// does not make the output pile up here.
constexpr std::size_t aheadLimit = 4096;
// The longest single wait, which bounds how often stopRequested and the schedule are checked.
constexpr double longestWaitSeconds = 0.05;
// How long the reader may take nothing before the rest is given up: long
// enough for a reader starved on a busy machine.
constexpr std::chrono::milliseconds drainPatience{5000};

// Whole milliseconds, truncated, used as the module's clock.
std::int64_t msSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

} // namespace

SessionEnd runReceiverSession(ReceiverPort& port, const SessionOptions& options,
                              const std::function<void(std::string_view)>& sent,
                              const std::function<bool()>& stopRequested)
{
    TrafficGenerator generator(options.seed, options.noise);
    SendSchedule schedule = options.schedule;
    EnableDetector detector;
    ModuleCommands module(options.module);
    std::vector<std::string> given;
    // Frames given to the module are reported only when the transcript is between lines, so they
    // never split a written line.
    bool atLineStart = true; // of what `sent` has seen
    std::string out;
    std::size_t written = 0; // of `out`
    // A generated line that is not yet due is kept here instead of being regenerated, so the
    // generator's sequence is preserved.
    std::optional<TrafficLine> next;
    std::uint64_t frames = 0;
    bool enabled = false;
    bool generating = true;
    Clock::time_point start;
    std::array<std::uint8_t, 256> in{};
    const Clock::time_point sessionStart = Clock::now();

    for (;;) {
        if (stopRequested()) {
            // When stopped, the port is finished with no patience for the reader.
            port.finish(std::chrono::milliseconds(0));
            return SessionEnd::Stopped;
        }

        for (std::size_t n = port.read(in); n > 0; n = port.read(in)) {
            const std::int64_t nowMs = msSince(sessionStart);
            for (std::size_t i = 0; i < n; ++i) {
                // Every byte goes to the detector, even before enabling; until then no other part
                // sees the bytes. On an enable command the module's partial line is dropped, and
                // only the first enable sets `start`.
                if (!detector.take(in[i])) {
                    if (enabled) module.take(in[i], nowMs, out, given);
                    continue;
                }
                module.dropLine();
                out += enableAnswer;
                if (!enabled) {
                    enabled = true;
                    start = Clock::now();
                }
            }
        }
        if (port.failed()) return SessionEnd::PortFailed;
        // Due ACKs and NACKs follow any answers from this batch of input.
        module.advance(msSince(sessionStart), out);

        double waitSeconds = longestWaitSeconds;
        if (enabled && generating) {
            const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            // Lines already in `out` are still written after the duration ends.
            if (options.durationSeconds && elapsed >= *options.durationSeconds) generating = false;
            // With 4096 unwritten bytes, generation pauses until the port takes more.
            while (generating && out.size() - written < aheadLimit) {
                if (options.frameCount && frames >= *options.frameCount) {
                    generating = false;
                    break;
                }
                if (!next) next = generator.next();
                // A positive `until` leaves the line in `next` and shortens the wait to when it is
                // due.
                const double until = schedule.secondsUntilNext(next->frame, elapsed);
                if (until > 0) {
                    waitSeconds = std::min(waitSeconds, until);
                    break;
                }
                out += next->bytes;
                schedule.sent(next->frame, next->bytes.size());
                // Only lines flagged as frames count toward frameCount.
                frames += next->frame ? 1 : 0;
                next.reset();
            }
        }

        if (written < out.size()) {
            const std::size_t n = port.write(std::string_view(out).substr(written));
            if (n > 0) {
                sent(std::string_view(out).substr(written, n));
                // If a write stops in the middle of a line, the given frames wait until the rest
                // of that line is out.
                atLineStart = out[written + n - 1] == '\n';
            }
            written += n;
            if (written == out.size()) {
                // Resetting after a full write keeps `out` from growing without bound.
                out.clear();
                written = 0;
            }
            if (port.failed()) return SessionEnd::PortFailed;
        }
        if (atLineStart) {
            for (const std::string& frame : given)
                sent(frame + '\n');
            given.clear();
        }
        if (!generating && out.empty() && !module.nextDue()) break;
        // A reply due in the past gives a wait of 0 here.
        if (const auto due = module.nextDue())
            waitSeconds = std::min(waitSeconds,
                                   std::max(0.0, static_cast<double>(*due - msSince(sessionStart)) / 1000.0));

        // Rounds up and waits at least 1 ms, so 0.0004 s becomes 1 ms; room to write is asked for
        // only while unwritten bytes remain.
        const auto waitMs = static_cast<long long>(std::ceil(waitSeconds * 1000.0));
        port.wait(std::chrono::milliseconds(std::max(1LL, waitMs)), !out.empty());
    }
    // Frames given after the last line boundary are reported here so none are lost.
    for (const std::string& frame : given)
        sent(frame + '\n');
    port.finish(drainPatience);
    return SessionEnd::Finished;
}

} // namespace tarvo::sim
