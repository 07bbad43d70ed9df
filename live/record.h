#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "fanet/record.h"

namespace tarvo::live {

// Milliseconds since 1970-01-01T00:00:00Z.
using TimeMs = std::int64_t;

// One received line that begins with '#', decoded once and handed to every
// consumer. Lent for the duration of the call: a consumer that keeps anything
// copies it.
struct Record {
    std::string_view line;      // as received, without its line end; raw 8-bit bytes
    std::optional<TimeMs> time; // when the line was complete; live sources and journals have it
    const fanet::Decoded& decoded;
};

// Takes records in arrival order. Called on the receive loop: a consumer
// that may block (a network, a browser) queues the record and returns.
class RecordConsumer {
  public:
    virtual ~RecordConsumer() = default;
    virtual void consume(const Record& record) = 0;
    // Called about every 100 ms by live sources, with or without records:
    // ageing, redraws, periodic packets.
    virtual void tick(TimeMs /*now*/) {}
};

} // namespace tarvo::live
