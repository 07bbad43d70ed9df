#pragma once

#include "record/record.h"

namespace tarvo::record {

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
