#pragma once

#include <cstdint>

namespace tarvo::record {

// Milliseconds since 1970-01-01T00:00:00Z.
using TimeMs = std::int64_t;

// The one clock of a live run.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual TimeMs now() const = 0;
};

// UTC wall-clock time.
class SystemClock final : public Clock {
  public:
    TimeMs now() const override;
};

} // namespace tarvo::record
