#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "fanet/record.h"
#include "record/record.h"

namespace tarvo::mqtt {

struct MergeSettings {
    // Copies of the same frame (sender, type, payload) heard by several
    // stations within this much of each other are one record.
    record::TimeMs windowMs = 2000;
    // A record is held this long after its first copy arrived, for the
    // copies of the other stations.
    record::TimeMs holdMs = 2000;
    // A station whose clock is further than this from the merger's is
    // flagged on its records.
    record::TimeMs clockToleranceMs = 30000;
    // How long a record that went out is remembered, so that a copy coming
    // later still (a station's queue emptied after the broker was back) is
    // recognised instead of going out a second time.
    record::TimeMs rememberMs = 120000;
    // With the stations named, a record all of them heard goes out at once.
    std::size_t expectedStations = 0;
    // Bound on records held at once; past it the oldest goes out early.
    std::size_t maxHeld = 16384;
    // Bound on records remembered after they went out; past it the oldest
    // is forgotten early (a copy of it coming later would go out again).
    std::size_t maxRemembered = 65536;
    // A station heard from for this long is forgotten (its clock offset,
    // its sequence numbers), and at most this many are known at once.
    record::TimeMs quietMs = 60 * 60 * 1000;
    std::size_t maxStations = 1000;
};

struct MergeCounts {
    std::uint64_t received = 0;       // copies given to add()
    std::uint64_t merged = 0;         // records that went out
    std::uint64_t duplicates = 0;     // copies folded into a record as one more station
    std::uint64_t repeats = 0;        // the same copy delivered again (MQTT's QoS 1 is at least once)
    std::uint64_t late = 0;           // copies that came after their record had gone out
    std::uint64_t clockOff = 0;       // copies from a station whose clock is off
    std::uint64_t forgottenEarly = 0; // records forgotten before rememberMs, past maxRemembered
};

// One copy of a record as a station published it.
struct StationCopy {
    std::string_view station;              // a valid station id
    std::string_view line;                 // as received, without line end
    std::optional<record::TimeMs> time;    // by the station's clock
    std::optional<std::uint64_t> run, seq; // the publisher's run and sequence number, when given
    record::TimeMs arrival = 0;            // by the merger's clock
};

// Turns the copies of many stations into one stream: the same frame heard
// by several stations is one record whose HeardBy lists them; each record
// goes out when its window has closed (or every named station has it), in
// the order the first copies arrived, with that arrival (the merger's
// time) as its time.
//
// Times: a station's clock may be wrong and its copies late (a queue
// emptied after the broker was back). Its offset to the merger's clock is
// the smallest (arrival - station time) of its recent copies, since delays
// only add; copies are compared at station time + that offset, and a
// station whose offset is beyond clockToleranceMs is flagged in each
// record it has a copy in. Portable, single-threaded, no clock of its own.
class Merger {
  public:
    using Deliver = std::function<void(const record::Record&)>;

    explicit Merger(MergeSettings settings = {});
    ~Merger();
    Merger(const Merger&) = delete;
    Merger& operator=(const Merger&) = delete;

    void add(const StationCopy& copy);
    // Gives every record due by `now` to `deliver`, oldest first.
    void takeDue(record::TimeMs now, const Deliver& deliver);
    // Gives every record still held, at the end of a run.
    void flush(const Deliver& deliver);
    // When the oldest held record falls due; nullopt when none is held.
    std::optional<record::TimeMs> nextDue() const;

    // The station's current clock offset (merger minus station), once it
    // has sent a copy with a time.
    std::optional<record::TimeMs> clockOffset(std::string_view station) const;
    const MergeCounts& counts() const { return counts_; }
    // Forgets what is known of the station (MergeFeed forgets quiet ones).
    void forgetStation(std::string_view station);
    std::size_t stations() const { return stations_.size(); }
    // Records held and remembered.
    std::size_t groups() const { return groups_.size(); }
    std::size_t held() const { return groups_.size() - out_; }

  private:
    struct Group;
    struct StationState;
    StationState& stationFor(std::string_view station, record::TimeMs now);
    void forgetFront();
    void emitFront(record::TimeMs now, const Deliver& deliver);
    void forgetOld(record::TimeMs now);

    const MergeSettings settings_;
    MergeCounts counts_;
    std::map<std::string, std::unique_ptr<StationState>, std::less<>> stations_;
    // Every group in order of first arrival: those gone out (a prefix,
    // kept rememberMs) and those held.
    std::deque<std::unique_ptr<Group>> groups_;
    std::size_t out_ = 0;                                // groups_[0, out_) have gone out
    std::unordered_multimap<std::string, Group*> index_; // by frame key
    std::string key_;                                    // scratch
};

} // namespace tarvo::mqtt
