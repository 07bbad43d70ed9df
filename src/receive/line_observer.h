#pragma once

#include "receive/received_line.h"

namespace tarvo::receive {

// Sees every completed line right after the log has it, before the next byte
// is taken, in arrival order. The assembler calls its observers in the order
// they were added: the pipeline before the window's display lines.
class LineObserver {
  public:
    virtual ~LineObserver() = default;
    virtual void lineCompleted(const ReceivedLine& line) = 0;
};

} // namespace tarvo::receive
