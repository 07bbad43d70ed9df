#pragma once

#include <string>
#include <vector>

#include "run/live_options.h"
#include "run/live_sending.h"

namespace tarvo::run {

// The live commands, each from its options to its exit status: the run
// they make, its input, its loop and what they say.

// tarvo-cli monitor: a receiver on a serial port.
struct MonitorOptions {
    std::string port;
    std::string logPath = "tarvo.log";
    std::string logDir; // one log per UTC day here instead
    double silenceReopenMin = 10;
    bool waitForPort = false; // a port not there at the start is waited for
    LiveOptions live;
    BroadcastOptions broadcasts;
};
int runMonitor(const MonitorOptions& options);

// tarvo-cli follow: a log or journal as it grows.
struct FollowOptions {
    std::string logPath;
    bool fromEnd = false;
    LiveOptions live;
};
int runFollow(const FollowOptions& options);

// tarvo-cli replay: journals in their own timing.
struct ReplayOptions {
    std::vector<std::string> journals;
    double speed = 1;
    LiveOptions live;
};
int runReplay(const ReplayOptions& options);

} // namespace tarvo::run
