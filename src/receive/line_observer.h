#pragma once

#include "display/received_line.h"

namespace tarvo {

// Sees every completed line right after the log has it and before the
// display decoders do, in arrival order.
class LineObserver {
  public:
    virtual ~LineObserver() = default;
    virtual void lineCompleted(const ReceivedLine& line) = 0;
};

} // namespace tarvo
