#include "mqtt/merge_feed.h"

#include <algorithm>

#include "mqtt/record_message.h"

namespace tarvo::mqtt {

namespace {

// Quiet stations are looked for at most this often: the table is walked.
constexpr record::TimeMs sweepEveryMs = 10000;

} // namespace

MergeFeed::MergeFeed(MergeSettings settings, Log log)
    : merger_(settings), log_(std::move(log)), quietMs_(settings.quietMs),
      maxStations_(std::max<std::size_t>(1, settings.maxStations))
{
}

// Enough to see what is wrong without flooding the screen when a station
// publishes nothing but junk.
void MergeFeed::report(FeedTally& tally, std::string_view station, std::string_view what,
                       const std::string& why)
{
    if (++tally.reported > maxReportsPerStation) return;
    std::string text = "station " + std::string(station) + ": skipped a " + std::string(what) + ", " + why;
    if (tally.reported == maxReportsPerStation) text += " (no more such reports of this station)";
    log_(text);
}

void MergeFeed::forgetQuiet(record::TimeMs now)
{
    nextSweep_ = now + sweepEveryMs;
    for (auto it = tallies_.begin(); it != tallies_.end();) {
        if (now - it->second.lastHeard < quietMs_) {
            ++it;
            continue;
        }
        it = forget(it);
    }
}

std::map<std::string, FeedTally, std::less<>>::iterator
MergeFeed::forget(std::map<std::string, FeedTally, std::less<>>::iterator station)
{
    if (statuses_.erase(station->first) > 0) ++statusVersion_;
    merger_.forgetStation(station->first);
    ++counts_.forgotten;
    return tallies_.erase(station);
}

void MergeFeed::takeDue(record::TimeMs now, const Merger::Deliver& deliver)
{
    merger_.takeDue(now, deliver);
    if (now >= nextSweep_) forgetQuiet(now);
}

void MergeFeed::take(const Incoming& message)
{
    std::string error;
    auto known = tallies_.find(message.station);
    if (known == tallies_.end()) {
        // The subscriber admits only so many stations at once; one it let go
        // to make room goes here too, the one heard from longest ago.
        if (tallies_.size() >= maxStations_) {
            auto oldest = tallies_.begin();
            for (auto it = tallies_.begin(); it != tallies_.end(); ++it)
                if (it->second.lastHeard < oldest->second.lastHeard) oldest = it;
            forget(oldest);
        }
        known = tallies_.emplace(message.station, FeedTally{}).first;
    }
    FeedTally& tally = known->second;
    tally.lastHeard = message.arrival;
    if (message.kind == TopicKind::Status) {
        if (message.payload.empty()) {
            if (statuses_.erase(message.station) > 0) ++statusVersion_;
            return;
        }
        auto status = readStatusJson(message.payload, message.station, error);
        if (!status) {
            ++counts_.badStatuses;
            ++tally.badStatuses;
            report(tally, message.station, "status", error);
            return;
        }
        statuses_[message.station] = std::move(*status);
        ++statusVersion_;
        return;
    }
    const auto record = readRecordMessage(message.payload, error);
    if (!record) {
        ++counts_.badRecords;
        ++tally.badRecords;
        report(tally, message.station, "record", error);
        return;
    }
    merger_.add(
        StationCopy{message.station, record->line, record->time, record->run, record->seq, message.arrival});
}

} // namespace tarvo::mqtt
