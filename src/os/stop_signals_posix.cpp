#include "os/stop_signals.h"

#include <csignal>

namespace tarvo::os {

namespace {

volatile std::sig_atomic_t stopFlag = 0;

extern "C" void onStopSignal(int)
{
    stopFlag = 1;
}

} // namespace

void installStopRequestHandlers()
{
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A closed terminal stops it the same way: the log is flushed and the
    // port closed instead of the process simply ending.
    sigaction(SIGHUP, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    // A log or journal past the file-size limit fails its write, which is
    // kept and reported, instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
}

bool stopRequested()
{
    return stopFlag != 0;
}

void stopCompleted() {}

} // namespace tarvo::os
