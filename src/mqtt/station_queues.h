#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "mqtt/topics.h"
#include "record/record.h"

namespace tarvo::mqtt {

// One message from a station's topic, stamped when it arrived.
struct Incoming {
    std::string station;
    TopicKind kind = TopicKind::Records;
    std::string payload;
    record::TimeMs arrival = 0; // by the merger's clock
};

struct StationQueueLimits {
    std::size_t maxMessages = 20000;         // waiting for the merge, all stations together
    std::size_t maxBytes = 32 * 1024 * 1024; // their payloads, all stations together
    std::size_t maxStations = 1000;          // stations known at once
    // A station heard from neither records nor status for this long is
    // forgotten (its counts with it).
    record::TimeMs quietMs = 60 * 60 * 1000;
    // With the table full, a station quiet for this long makes room for a
    // new one; with none so quiet, the new one is refused.
    record::TimeMs evictQuietMs = 2 * 60 * 1000;
};

// What befell one station's messages since it was last admitted.
struct StationTally {
    std::uint64_t messages = 0;  // queued for the merge
    std::uint64_t dropped = 0;   // dropped from its full share of the queue
    std::uint64_t retained = 0;  // retained records, ignored
    std::uint64_t oversized = 0; // bigger than any record or status, ignored
    record::TimeMs lastHeard = 0;
};

struct StationQueueTotals {
    std::uint64_t messages = 0, dropped = 0, retained = 0, oversized = 0;
    std::uint64_t refused = 0;   // messages of new stations refused, the table being full
    std::uint64_t forgotten = 0; // stations forgotten as quiet
    std::size_t stations = 0;    // known now
    std::size_t queued = 0;      // messages waiting now
};

// The messages waiting for the merge, a queue per station, so that no
// station can crowd out the others: they are taken in the order they
// arrived (the merged stream's times go forward), and when the whole is
// full the oldest message of the station that holds most is dropped (a
// flooding station loses its own). Bounded in messages, bytes and stations; every refusal is counted
// per station. Thread-safe: the session's thread puts, the live loop takes.
class StationQueues {
  public:
    explicit StationQueues(StationQueueLimits limits = {});

    // What happened to a message put.
    enum class Put { Queued, Retained, Oversized, Refused };
    // `retained`: the broker kept it from before; a retained record is
    // ignored (a status is kept: statuses are published retained).
    // `oversized`: bigger than any record or status, counted only.
    Put put(Incoming message, bool retained, bool oversized);

    // The oldest message waiting, whatever its station.
    std::optional<Incoming> tryPop();

    std::map<std::string, StationTally> tallies() const;
    StationQueueTotals totals() const;

  private:
    struct Queued {
        Incoming message;
        std::uint64_t id = 0; // the order of arrival
    };
    struct Station {
        StationTally tally;
        std::deque<Queued> queue;
        std::size_t bytes = 0;
        bool inTurn = false;     // in turns_
        std::size_t inOrder = 0; // entries of order_ that name it, dropped ones too
    };
    using Table = std::map<std::string, Station, std::less<>>;
    Station* admit(std::string_view id, record::TimeMs now);
    void forgetQuiet(record::TimeMs now);
    void dropOne(Station& pushed);

    const StationQueueLimits limits_;
    mutable std::mutex mutex_;
    Table stations_;
    void compactOrder();
    std::deque<Station*> turns_; // stations with messages
    // Every message queued, in the order of arrival; one dropped from its
    // station stays here until it reaches the front (or a compaction).
    std::deque<std::pair<Station*, std::uint64_t>> order_;
    std::uint64_t nextId_ = 0;
    std::size_t queued_ = 0, bytes_ = 0;
    StationQueueTotals totals_;
    record::TimeMs nextSweep_ = 0;
    record::TimeMs noRoomUntil_ = 0; // nobody to evict before this
};

} // namespace tarvo::mqtt
