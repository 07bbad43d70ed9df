#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "mqtt/merger.h"
#include "mqtt/status.h"
#include "mqtt/subscriber.h"

namespace tarvo::mqtt {

struct FeedCounts {
    std::uint64_t badRecords = 0;  // record messages that were no record
    std::uint64_t badStatuses = 0; // status messages that were no status
};

// The merge's input side on its live loop: messages from the subscriber
// become copies for the Merger (records) or the stations' statuses. Every
// message came from the broker, where anyone may publish: a bad one is
// counted, the first few are reported, and none stops the merge.
class MergeFeed {
  public:
    using Log = std::function<void(std::string_view)>;
    MergeFeed(MergeSettings settings, Log log);

    void take(const Incoming& message);
    void takeDue(record::TimeMs now, const Merger::Deliver& deliver) { merger_.takeDue(now, deliver); }
    void flush(const Merger::Deliver& deliver) { merger_.flush(deliver); }
    std::optional<record::TimeMs> nextDue() const { return merger_.nextDue(); }

    // The last status of each station that sent one (an empty retained
    // message takes a station off).
    const std::map<std::string, StationStatus>& statuses() const { return statuses_; }
    // Changes whenever statuses() does.
    std::uint64_t statusVersion() const { return statusVersion_; }

    const Merger& merger() const { return merger_; }
    const FeedCounts& counts() const { return counts_; }

  private:
    void report(std::string_view station, std::string_view what, const std::string& why);

    Merger merger_;
    Log log_;
    std::map<std::string, StationStatus> statuses_;
    std::uint64_t statusVersion_ = 0;
    FeedCounts counts_;
    int reported_ = 0;
};

} // namespace tarvo::mqtt
