#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "mqtt/merge_feed.h"
#include "mqtt/subscriber.h"
#include "record/record.h"
#include "sources/live_loop.h"
#include "utc/clock.h"

namespace tarvo::mqtt {

// The merge as a live loop's input: each poll takes what the subscriber
// has queued, gives the merged records that are due to `deliver` (in the
// order their first copies arrived, at the merger's time), and tells
// `statuses` when a station's status has changed. Nothing here waits: the
// subscriber's thread does the network.
class MergeInput final : public sources::LiveInput {
  public:
    using Deliver = std::function<void(const record::Record&)>;
    using Statuses = std::function<void(const std::map<std::string, StationReport>&)>;

    MergeInput(Subscriber& subscriber, MergeFeed& feed, const record::Clock& clock, Deliver deliver,
               Statuses statuses);

    Poll poll(sources::SteadyMs now) override;
    // The run has ended: what has arrived is merged and given out, held
    // records with it.
    void finish() override;

  private:
    void reportStatuses();

    Subscriber& subscriber_;
    MergeFeed& feed_;
    const record::Clock& clock_;
    Deliver deliver_;
    Statuses statuses_;
    std::uint64_t statusVersion_ = 0;
};

} // namespace tarvo::mqtt
