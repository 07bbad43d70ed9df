#pragma once

#include "live/record.h"

namespace tarvo::live {

// The one clock of a live run; tests pass their own.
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

// A clock the test sets.
class ManualClock final : public Clock {
  public:
    explicit ManualClock(TimeMs start = 0) : now_(start) {}
    TimeMs now() const override { return now_; }
    void set(TimeMs now) { now_ = now; }
    void advance(TimeMs by) { now_ += by; }

  private:
    TimeMs now_;
};

} // namespace tarvo::live
