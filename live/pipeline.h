#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "live/clock.h"
#include "live/record.h"
#include "receive/line_observer.h"

namespace tarvo::live {

// The line as received without its line end: the final LF and one CR
// before it removed.
std::string_view withoutLineEnd(std::string_view line);

// The receive loop's fan-out: every completed line that begins with '#' is
// decoded once and given, with its time, to each consumer in the order they
// were added (the journal first, so it is written before anything slower).
class Pipeline final : public LineObserver {
  public:
    explicit Pipeline(const Clock& clock) : clock_(clock) {}

    void add(RecordConsumer& consumer) { consumers_.push_back(&consumer); }

    // From the assembler: the time is the clock's now.
    void lineCompleted(const ReceivedLine& line) override;
    // A line from a journal or a replay, without its line end, with the time
    // it carries (or none). Lines not beginning with '#' are skipped.
    void dispatch(std::string_view line, std::optional<TimeMs> time);
    // Gives every consumer the clock's now.
    void tick();

    const Clock& clock() const { return clock_; }
    std::uint64_t records() const { return records_; }

  private:
    const Clock& clock_;
    std::vector<RecordConsumer*> consumers_;
    std::uint64_t records_ = 0;
};

} // namespace tarvo::live
