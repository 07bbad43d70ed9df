#pragma once

#include <cstdint>

namespace tarvo::flightapps {

// One feed's figures for the station's status and metrics.
struct FeedCounters {
    std::uint64_t clients = 0;     // connected now (TCP feeds)
    std::uint64_t connections = 0; // accepted since the start
    std::uint64_t refused = 0;     // closed at once: every place taken
    std::uint64_t dropped = 0;     // clients dropped for falling behind
    std::uint64_t sent = 0;        // sentences or lines handed to clients; datagrams sent
    std::uint64_t bytesSent = 0;
    std::uint64_t sendErrors = 0; // datagrams the network refused or could not take at once
};

} // namespace tarvo::flightapps
