#pragma once

#include <string>

#include "send/outgoing.h"

namespace tarvo::run {

// Exit statuses of send besides 0, 1 (the module refused: ERR) and 2.
inline constexpr int exitNotAcknowledged = 3; // NACK, or no ACK in time
inline constexpr int exitNoAnswer = 4;        // the module did not answer in time

struct SendSessionOptions {
    std::string port;
    std::string logPath;     // every line received meanwhile, emptied first
    std::string journalPath; // those lines and the frame sent, with its answer
    double timeoutSeconds = 5;
};

// tarvo-cli send: opens the port, switches the radio on, has the module
// send `outgoing` and waits for its answer (and the acknowledgement asked
// for), saying each step. The exit status.
int runSendSession(const SendSessionOptions& options, const send::Outgoing& outgoing);

} // namespace tarvo::run
