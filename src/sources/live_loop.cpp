#include "sources/live_loop.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace tarvo::sources {

SteadyMs steadyNowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

LiveLoop::LiveLoop(LiveInput& input, LiveOutputs& outputs, std::function<bool()> stopRequested)
    : LiveLoop(input, outputs, std::move(stopRequested),
               {steadyNowMs, [](SteadyMs ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }})
{
}

LiveLoop::LiveLoop(LiveInput& input, LiveOutputs& outputs, std::function<bool()> stopRequested, Timing timing)
    : input_(input), outputs_(outputs), stopRequested_(std::move(stopRequested)), timing_(std::move(timing))
{
}

LiveLoop::End LiveLoop::run()
{
    End end = End::Stopped;
    SteadyMs nextTick = timing_.now();
    for (;;) {
        if (stopRequested_()) {
            end = End::Stopped;
            break;
        }
        if (outputs_.quitRequested()) {
            end = End::Quit;
            break;
        }
        if (outputs_.failed()) {
            end = End::OutputFailed;
            break;
        }
        const LiveInput::Poll poll = input_.poll(timing_.now());
        if (poll.ended) {
            end = End::InputEnded;
            break;
        }
        SteadyMs now = timing_.now();
        if (now >= nextTick) {
            for (const auto& duty : duties_)
                duty(now);
            outputs_.tick();
            // A period on; after a stall (a slow terminal, a suspended
            // process), a period from now rather than a burst of ticks.
            nextTick += tickMs;
            if (nextTick <= now) nextTick = now + tickMs;
            now = timing_.now();
        }
        if (poll.more) continue;
        SteadyMs wake = nextTick;
        if (poll.due) wake = std::min(wake, *poll.due);
        timing_.sleep(std::max<SteadyMs>(wake - now, 1));
    }
    input_.finish();
    return end;
}

} // namespace tarvo::sources
