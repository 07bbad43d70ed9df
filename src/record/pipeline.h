#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "receive/line_observer.h"
#include "record/record.h"
#include "utc/clock.h"

namespace tarvo::record {

// The line as received without its line end: the final LF and one CR
// before it removed.
std::string_view withoutLineEnd(std::string_view line);

// Where every completed line is logged with the time its record gets (a log
// that depends on the time: one file per day), before it is decoded.
class LineLog {
  public:
    virtual ~LineLog() = default;
    virtual void append(const receive::ReceivedLine& line, TimeMs time) = 0;
};

// The receive loop's fan-out: every completed line that begins with '#' is
// decoded once and given, with its time, to each consumer in the order they
// were added (the journal first, so it is written before anything slower).
class Pipeline final : public receive::LineObserver {
  public:
    explicit Pipeline(const Clock& clock) : clock_(clock) {}

    void add(RecordConsumer& consumer) { consumers_.push_back(&consumer); }
    // Gives each line from the assembler to `log` first, with the time its
    // record will have (nullptr: none).
    void setLineLog(LineLog* log) { lineLog_ = log; }

    // From the assembler: the time is the clock's now.
    void lineCompleted(const receive::ReceivedLine& line) override;
    // A line from a journal or a replay, without its line end, with the time
    // it carries (or none). Lines not beginning with '#' are skipped.
    void dispatch(std::string_view line, std::optional<TimeMs> time);
    // A record decoded before it came here (merged from several stations):
    // given to every consumer as it is.
    void deliver(const Record& record);
    // Gives every consumer the clock's now.
    void tick();
    // Tells every consumer that the source has caught up (RecordConsumer).
    void caughtUp();

    const Clock& clock() const { return clock_; }
    std::uint64_t records() const { return records_; }
    // Every line given, from the assembler or dispatched, '#' or not.
    std::uint64_t lines() const { return lines_; }

  private:
    const Clock& clock_;
    std::vector<RecordConsumer*> consumers_;
    void deliver(std::string_view line, std::optional<TimeMs> time);

    LineLog* lineLog_ = nullptr;
    std::uint64_t lines_ = 0;
    std::uint64_t records_ = 0;
};

} // namespace tarvo::record
