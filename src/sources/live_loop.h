#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tarvo::sources {

// Milliseconds of a steady clock.
using SteadyMs = std::int64_t;
SteadyMs steadyNowMs();

// Where a live loop's lines come from: a serial port, a followed log, a
// journal played back. It gives what it takes to the receive pipeline.
class LiveInput {
  public:
    struct Poll {
        bool more = false;  // more is waiting now: poll again without sleeping
        bool ended = false; // nothing more will come (a journal played to its end)
        // Nothing is due before this time (a journal's next record): the
        // loop may sleep until then, or until its next tick.
        std::optional<SteadyMs> due;
    };

    virtual ~LiveInput() = default;
    // Takes what has arrived, without waiting.
    virtual Poll poll(SteadyMs now) = 0;
    // The loop has ended, however: take what has arrived by now, so that
    // it reaches the log, and say what is left to say.
    virtual void finish() {}
};

// What a live loop feeds and watches: the consumers of the run.
class LiveOutputs {
  public:
    virtual ~LiveOutputs() = default;
    // About every 100 ms: flush, age, redraw, take keys.
    virtual void tick() = 0;
    // An output could not be written (standard output, the journal).
    virtual bool failed() const = 0;
    // The user asked a full-screen view to quit (q in the table).
    virtual bool quitRequested() const = 0;
};

// The one loop of every live source (monitor, follow, replay): polls the
// input, ticks the outputs every 100 ms, sleeps in between, and ends on a
// stop request (a signal), on the quit key, on an output failure, or when
// the input has ended. Whatever ends it, the input's finish() follows.
class LiveLoop {
  public:
    static constexpr SteadyMs tickMs = 100;

    enum class End { Stopped, Quit, OutputFailed, InputEnded };

    // For tests: the steady clock and the wait between polls.
    struct Timing {
        std::function<SteadyMs()> now;
        std::function<void(SteadyMs)> sleep;
    };

    LiveLoop(LiveInput& input, LiveOutputs& outputs, std::function<bool()> stopRequested);
    LiveLoop(LiveInput& input, LiveOutputs& outputs, std::function<bool()> stopRequested, Timing timing);

    // A duty of every tick besides the outputs' (a watchdog's ping, a
    // receiver that fell silent, commands for the module): run after the
    // input's poll and before the outputs' tick, in the order added.
    void everyTick(std::function<void(SteadyMs now)> duty) { duties_.push_back(std::move(duty)); }

    End run();

  private:
    LiveInput& input_;
    LiveOutputs& outputs_;
    std::function<bool()> stopRequested_;
    Timing timing_;
    std::vector<std::function<void(SteadyMs)>> duties_;
};

} // namespace tarvo::sources
