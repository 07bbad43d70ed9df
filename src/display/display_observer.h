#pragma once

#include "display/display_line.h"
#include "receive/line_observer.h"

namespace tarvo::display {

// The window's display lines as an observer of the assembler: each completed
// line that has one (display_decoders.h) becomes a display line in `sink`.
// Added after every other observer, since the decoders may write into the
// line's bytes.
class DisplayObserver final : public receive::LineObserver {
  public:
    explicit DisplayObserver(DisplaySink& sink) : sink_(sink) {}
    void lineCompleted(const receive::ReceivedLine& line) override;

  private:
    DisplaySink& sink_;
};

} // namespace tarvo::display
