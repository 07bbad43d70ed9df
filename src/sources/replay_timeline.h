#pragma once

#include <cstdint>
#include <optional>

#include "record/record.h"
#include "utc/clock.h"

namespace tarvo::sources {

// Plays journal times back on the wall clock: the first record's time is
// matched to the moment the replay began, and the journal's time then runs
// `speed` times as fast (2: twice as fast). A speed of 0 means no waiting:
// every record is due at once, and the journal's time is that of the last
// record given out. Wall time is given in milliseconds of a steady clock,
// so that tests pass plain numbers.
class ReplayTimeline {
  public:
    explicit ReplayTimeline(double speed) : speed_(speed) {}

    // Wall time (steady ms) when a record of journal time `time` is due. A
    // record without a time, or older than one already given out, is due at
    // once (returns nullopt).
    std::optional<std::int64_t> dueAt(std::optional<record::TimeMs> time, std::int64_t wallNow);
    // The record has been given out.
    void given(std::optional<record::TimeMs> time);

    // The journal's time at wall time `wallNow` (nullopt before the first
    // timed record).
    std::optional<record::TimeMs> journalNow(std::int64_t wallNow) const;

  private:
    double speed_;
    std::optional<record::TimeMs> firstJournal_;
    std::int64_t firstWall_ = 0;
    std::optional<record::TimeMs> lastGiven_;
};

// The clock of a replay, for consumers that age what they show: the
// journal's time as the replay plays it, or the wall clock before the first
// timed record.
class ReplayClock final : public record::Clock {
  public:
    using SteadyNow = std::int64_t (*)();
    ReplayClock(const ReplayTimeline& timeline, const record::Clock& wall, SteadyNow steadyNow)
        : timeline_(timeline), wall_(wall), steadyNow_(steadyNow)
    {
    }
    record::TimeMs now() const override
    {
        const auto replayed = timeline_.journalNow(steadyNow_());
        return replayed ? *replayed : wall_.now();
    }

  private:
    const ReplayTimeline& timeline_;
    const record::Clock& wall_;
    SteadyNow steadyNow_;
};

} // namespace tarvo::sources
