#pragma once

#include "utc/clock.h"

namespace tarvo::record {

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

} // namespace tarvo::record
