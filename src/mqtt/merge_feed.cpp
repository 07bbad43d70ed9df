#include "mqtt/merge_feed.h"

#include "mqtt/record_message.h"

namespace tarvo::mqtt {

namespace {

// Enough to see what is wrong without flooding the screen when a station
// publishes nothing but junk.
constexpr int maxReports = 5;

} // namespace

MergeFeed::MergeFeed(MergeSettings settings, Log log) : merger_(settings), log_(std::move(log)) {}

void MergeFeed::report(std::string_view station, std::string_view what, const std::string& why)
{
    if (++reported_ > maxReports) return;
    std::string text = "station " + std::string(station) + ": skipped a " + std::string(what) + ", " + why;
    if (reported_ == maxReports) text += " (no more such reports)";
    log_(text);
}

void MergeFeed::take(const Incoming& message)
{
    std::string error;
    if (message.kind == TopicKind::Status) {
        if (message.payload.empty()) {
            if (statuses_.erase(message.station) > 0) ++statusVersion_;
            return;
        }
        auto status = readStatusJson(message.payload, message.station, error);
        if (!status) {
            ++counts_.badStatuses;
            report(message.station, "status", error);
            return;
        }
        statuses_[message.station] = std::move(*status);
        ++statusVersion_;
        return;
    }
    const auto record = readRecordMessage(message.payload, error);
    if (!record) {
        ++counts_.badRecords;
        report(message.station, "record", error);
        return;
    }
    merger_.add(
        StationCopy{message.station, record->line, record->time, record->run, record->seq, message.arrival});
}

} // namespace tarvo::mqtt
