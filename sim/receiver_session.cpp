/*
 * Runs one simulated receiver over a port. It answers every enable command it reads, and from the
 * first one on it feeds generated lines at the pace the send schedule allows. Each pass reads all
 * pending input, tops up an output buffer, writes what the port accepts, reports those bytes
 * through `sent`, and then waits. The session ends on a stop request or a port failure. It also
 * ends once the duration or frame count is reached and the buffer has drained.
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
// Caps a single wait, so input and stop requests are checked at least this often.
constexpr double longestWaitSeconds = 0.05;
// The time finish may spend draining output after a normal end; a stop finishes with none.
constexpr std::chrono::milliseconds drainPatience{1000};

} // namespace

SessionEnd runReceiverSession(ReceiverPort& port, const SessionOptions& options,
                              const std::function<void(std::string_view)>& sent,
                              const std::function<bool()>& stopRequested)
{
    TrafficGenerator generator(options.seed, options.noise);
    SendSchedule schedule = options.schedule;
    EnableDetector detector;
    std::string out;
    std::size_t written = 0; // of `out`
    // A line drawn from the generator but not yet due is kept here, so the schedule is asked about
    // the same line on the next pass.
    std::optional<TrafficLine> next;
    std::uint64_t frames = 0;
    bool enabled = false;
    bool generating = true;
    // Set at the first enable; elapsed time, and so the duration, counts from it.
    Clock::time_point start;
    std::array<std::uint8_t, 256> in{};

    for (;;) {
        if (stopRequested()) {
            port.finish(std::chrono::milliseconds(0));
            return SessionEnd::Stopped;
        }

        for (std::size_t n = port.read(in); n > 0; n = port.read(in)) {
            for (std::size_t i = 0; i < n; ++i) {
                if (!detector.take(in[i])) continue;
                // Repeated enables are each answered, but only the first starts the clock.
                out += enableAnswer;
                if (!enabled) {
                    enabled = true;
                    start = Clock::now();
                }
            }
        }
        if (port.failed()) return SessionEnd::PortFailed;

        double waitSeconds = longestWaitSeconds;
        if (enabled && generating) {
            const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            if (options.durationSeconds && elapsed >= *options.durationSeconds) generating = false;
            while (generating && out.size() - written < aheadLimit) {
                if (options.frameCount && frames >= *options.frameCount) {
                    generating = false;
                    break;
                }
                if (!next) next = generator.next();
                const double until = schedule.secondsUntilNext(next->frame, elapsed);
                // A line that is not yet due shortens the wait to its send time. For example, 0.02
                // s gives a 20 ms wait instead of 50.
                if (until > 0) {
                    waitSeconds = std::min(waitSeconds, until);
                    break;
                }
                out += next->bytes;
                schedule.sent(next->frame, next->bytes.size());
                // Status lines are written but not counted, so the frame count limits frame lines
                // only.
                frames += next->frame ? 1 : 0;
                next.reset();
            }
        }

        if (written < out.size()) {
            const std::size_t n = port.write(std::string_view(out).substr(written));
            if (n > 0) sent(std::string_view(out).substr(written, n));
            written += n;
            // Reset once fully written, so the buffer does not grow over the session.
            if (written == out.size()) {
                out.clear();
                written = 0;
            }
            if (port.failed()) return SessionEnd::PortFailed;
        }
        if (!generating && out.empty()) break;

        // Rounded up and kept at least 1 ms, so a tiny positive wait never turns into a busy loop.
        // The flag tells the port whether output is still pending.
        const auto waitMs = static_cast<long long>(std::ceil(waitSeconds * 1000.0));
        port.wait(std::chrono::milliseconds(std::max(1LL, waitMs)), !out.empty());
    }
    port.finish(drainPatience);
    return SessionEnd::Finished;
}

} // namespace tarvo::sim
