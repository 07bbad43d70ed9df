#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "sim/module_commands.h"
#include "sim/receiver_port.h"
#include "sim/send_schedule.h"

namespace tarvo::sim {

struct SessionOptions {
    std::uint64_t seed = 1;
    bool noise = false;
    SendSchedule schedule = SendSchedule::framesPerSecond(10);
    std::optional<std::uint64_t> frameCount; // stop after this many frame lines
    std::optional<double> durationSeconds;   // stop this long after the enable command
    ModuleCommands::Options module;          // how it answers commands once enabled
};

enum class SessionEnd {
    Finished,   // count or duration reached, and every byte taken by the far end
    Stopped,    // stopRequested said so
    PortFailed, // the port failed; ReceiverPort::error says why
};

// Plays a FANET receiver on `port`: silent until the enable command arrives,
// which it answers with enableAnswer (again at every later enable command);
// then the traffic of a TrafficGenerator with `options.seed`, paced by
// `options.schedule`. Whole lines only: an answer never lands inside a
// frame line. Once enabled it answers the module's commands (ModuleCommands).
// `sent` sees every byte as it is written, in order, and between two lines
// every frame the module was given to send, as its "#FNT" line with an LF:
// the transcript of the bytes that would go on air.
// `stopRequested` is asked between steps, at least every 50 ms.
SessionEnd runReceiverSession(ReceiverPort& port, const SessionOptions& options,
                              const std::function<void(std::string_view)>& sent,
                              const std::function<bool()>& stopRequested);

} // namespace tarvo::sim
