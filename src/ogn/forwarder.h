#pragma once

#include <map>
#include <string>

#include "fanet/record.h"
#include "record/record.h"

namespace tarvo::ogn {

// What became of one record.
enum class Verdict {
    Packet,      // `packet` holds what to send
    NotCarried,  // nothing OGN carries: replies, errors, messages, other frame types
    Filtered,    // a position whose sender has not agreed to online tracking
    RateLimited, // a position of the same sender sent too recently
    Unfit,       // weather OGN would not read: no position, no wind, too short
};

// Decides, on the receive loop, which records become which packets: one per
// frame OGN carries, only with online tracking on, at most one position of
// each sender every `minInterval` ms (by the record's time), weather only in
// the form OGN reads and never from manufacturer 06 (OGN gets those
// stations by other means). No I/O, no threads: the uplink queues what it
// gives.
class Forwarder {
  public:
    Forwarder(std::string station, record::TimeMs minIntervalMs);

    // `now` stands in for a record without a time of its own.
    Verdict consider(const record::Record& record, record::TimeMs now, std::string& packet);

    // Senders whose last position is kept; those older than the interval
    // are forgotten as the table grows, so a stream of new addresses cannot
    // grow it without end.
    std::size_t remembered() const { return lastPosition_.size(); }

  private:
    bool allowPosition(fanet::Address sender, record::TimeMs time);
    void forgetOld(record::TimeMs time);

    std::string station_;
    record::TimeMs minInterval_;
    std::map<fanet::Address, record::TimeMs> lastPosition_;
    std::size_t forgetAbove_ = 1024;
};

} // namespace tarvo::ogn
