#pragma once

#include <memory>
#include <string>

#include "sim/receiver_port.h"

namespace tarvo::sim {

struct OpenedPort {
    std::unique_ptr<sim::ReceiverPort> port; // null when the open failed
    std::string path;                        // what to connect to
    std::string error;                       // why the open failed
};

// A new pseudo-terminal in raw mode; `path` names the end to connect to.
OpenedPort openPseudoTerminal();
// An existing device (a serial port, one end of a socat pair), in raw mode
// at 115200 bits per second when it is a terminal.
OpenedPort openSimulatorDevice(const std::string& path);

} // namespace tarvo::sim
