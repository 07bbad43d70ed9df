#include "sources/replay_timeline.h"

#include <cmath>

namespace tarvo::sources {

std::optional<std::int64_t> ReplayTimeline::dueAt(std::optional<record::TimeMs> time, std::int64_t wallNow)
{
    if (!time || speed_ <= 0) return std::nullopt;
    if (!firstJournal_) {
        firstJournal_ = time;
        firstWall_ = wallNow;
    }
    if (lastGiven_ && *time < *lastGiven_) return std::nullopt;
    const double offset = static_cast<double>(*time - *firstJournal_) / speed_;
    return firstWall_ + static_cast<std::int64_t>(std::llround(offset));
}

void ReplayTimeline::given(std::optional<record::TimeMs> time)
{
    if (!time) return;
    if (!firstJournal_) firstJournal_ = time; // speed 0 only: dueAt set it otherwise
    if (!lastGiven_ || *time > *lastGiven_) lastGiven_ = time;
}

std::optional<record::TimeMs> ReplayTimeline::journalNow(std::int64_t wallNow) const
{
    if (!firstJournal_) return std::nullopt;
    if (speed_ <= 0) return lastGiven_;
    const double elapsed = static_cast<double>(wallNow - firstWall_) * speed_;
    return *firstJournal_ + static_cast<record::TimeMs>(std::llround(elapsed));
}

} // namespace tarvo::sources
