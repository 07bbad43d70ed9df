#pragma once

#include <map>
#include <string>

#include "fanet/record.h"
#include "live/record.h"

namespace tarvo::ogn {

// What became of one record.
enum class Verdict {
    Packet,      // `packet` holds what to send
    NotCarried,  // nothing OGN carries: replies, errors, messages, other frame types
    Filtered,    // a position whose sender has not agreed to online tracking
    RateLimited, // a position of the same sender sent too recently
};

// Decides, on the receive loop, which records become which packets: one per
// frame OGN carries, only with online tracking on, at most one position of
// each sender every `minInterval` ms (by the record's time). No I/O, no
// threads: the uplink queues what it gives.
class Forwarder {
  public:
    Forwarder(std::string station, live::TimeMs minIntervalMs);

    // `now` stands in for a record without a time of its own.
    Verdict consider(const live::Record& record, live::TimeMs now, std::string& packet);

    // Senders whose last position is kept; those older than the interval
    // are forgotten as the table grows, so a stream of new addresses cannot
    // grow it without end.
    std::size_t remembered() const { return lastPosition_.size(); }

  private:
    bool allowPosition(fanet::Address sender, live::TimeMs time);
    void forgetOld(live::TimeMs time);

    std::string station_;
    live::TimeMs minInterval_;
    std::map<fanet::Address, live::TimeMs> lastPosition_;
    std::size_t forgetAbove_ = 1024;
};

} // namespace tarvo::ogn
