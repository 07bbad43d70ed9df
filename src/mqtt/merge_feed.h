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
    std::uint64_t forgotten = 0;   // stations forgotten as quiet
};

// What the merge refused of one station.
struct FeedTally {
    std::uint64_t badRecords = 0;
    std::uint64_t badStatuses = 0;
    int reported = 0; // of them said on the log
    record::TimeMs lastHeard = 0;
};

// The merge's input side on its live loop: messages from the subscriber
// become copies for the Merger (records) or the stations' statuses. Every
// message came from the broker, where anyone may publish: a bad one is
// counted for its station, the first few of each station are reported (one
// station cannot use up the reports of the others), and none stops the
// merge. A station heard from neither records nor status for quietMs is
// forgotten: its status, its counts, the merger's state of it.
class MergeFeed {
  public:
    using Log = std::function<void(std::string_view)>;
    MergeFeed(MergeSettings settings, Log log);
    static constexpr int maxReportsPerStation = 5;

    void take(const Incoming& message);
    void takeDue(record::TimeMs now, const Merger::Deliver& deliver);
    void flush(const Merger::Deliver& deliver) { merger_.flush(deliver); }
    std::optional<record::TimeMs> nextDue() const { return merger_.nextDue(); }

    // The last status of each station that sent one (an empty retained
    // message takes a station off).
    const std::map<std::string, StationReport>& statuses() const { return statuses_; }
    // Changes whenever statuses() does.
    std::uint64_t statusVersion() const { return statusVersion_; }

    const Merger& merger() const { return merger_; }
    const FeedCounts& counts() const { return counts_; }
    // The stations heard from (and not yet forgotten).
    const std::map<std::string, FeedTally, std::less<>>& tallies() const { return tallies_; }

  private:
    void report(FeedTally& tally, std::string_view station, std::string_view what, const std::string& why);
    void forgetQuiet(record::TimeMs now);
    std::map<std::string, FeedTally, std::less<>>::iterator
    forget(std::map<std::string, FeedTally, std::less<>>::iterator station);

    Merger merger_;
    Log log_;
    std::map<std::string, StationReport> statuses_;
    std::uint64_t statusVersion_ = 0;
    FeedCounts counts_;
    std::map<std::string, FeedTally, std::less<>> tallies_;
    const record::TimeMs quietMs_;
    const std::size_t maxStations_;
    record::TimeMs nextSweep_ = 0;
};

} // namespace tarvo::mqtt
