#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fanet/protocol.h"
#include "record/record.h"
#include "store/flights.h"

namespace tarvo::store {

// A received line as the store keeps it: copied out of the record it came
// in, so that a batch can be handed to another thread.
struct ReceivedLine {
    record::TimeMs time = 0;
    std::string station; // the receiver's id; "" for a station without one
    std::string line;    // raw 8-bit bytes, without the line end
};

struct WriteResult {
    bool ok = true;
    std::size_t stored = 0;     // new records
    std::size_t duplicates = 0; // already in the store: not stored again
    std::string error;          // when not ok: nothing of the batch was stored
};

// A position the store holds, with who sent it and who heard it.
struct StoredPosition {
    fanet::Address src;
    std::string station;
    std::optional<fanet::AircraftType> aircraft; // tracking frames only
    bool altitudeKnown = false;                  // ground tracking has none
    Fix fix;
};

struct StoreOptions {
    // How long a write waits for a lock another program holds before it
    // reports the store locked.
    int busyTimeout_ms = 2000;
    // The most the file may grow to (0: as far as the disk allows); a write
    // beyond it fails as on a full disk.
    std::uint64_t maxSize_bytes = 0;
};

// The history of received records in one SQLite file (WAL). Each record is
// kept once: its key is when it was received, by which station, and the line
// itself, since a journal has no ids of its own and one station never
// completes the same line twice in one millisecond (a frame's airtime alone
// is longer). Importing a journal again, or a live run and an import of its
// own journal, therefore stores nothing twice. Positions and names are
// derived from the records as they are written, for the logbook, IGC files
// and coverage. One Store is used by one thread at a time.
class Store {
  public:
    // The schema this program writes; a file of a newer one is refused.
    static const int schemaVersion;

    // Opens or creates the store, bringing an older schema up to date. On
    // failure nullptr, with `error` naming the file and the reason; a file of
    // a newer schema, or not a store, is then left exactly as it was.
    static std::unique_ptr<Store> open(const std::string& path, std::string& error,
                                       StoreOptions options = {});
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Stores a batch in one transaction: all of it, or (locked, full disk,
    // damaged file) none of it, said in the result, so the caller may hand
    // the same batch again later.
    WriteResult write(std::span<const ReceivedLine> batch);

    // Removes records and positions received before `before`; the count of
    // records removed, or nullopt with `error`.
    std::optional<std::uint64_t> prune(record::TimeMs before, std::string& error);
    // Keeps the last `days` days before `now`.
    std::optional<std::uint64_t> keepDays(record::TimeMs now, int days, std::string& error);

    // Positions received in [from, to), by every station or by one, ordered
    // by sender, then time; by time (the index on time alone: cheapest for a
    // short span of a long history); or as they lie (for what counts them).
    enum class Order { BySender, ByTime, Any };
    struct PositionQuery {
        record::TimeMs from = 0;
        record::TimeMs to = 0;
        std::optional<std::string> station;
        Order order = Order::BySender;
    };
    bool forEachPosition(const PositionQuery& query, const std::function<void(const StoredPosition&)>& take,
                         std::string& error);
    bool forEachPosition(record::TimeMs from, record::TimeMs to,
                         const std::function<void(const StoredPosition&)>& take, std::string& error)
    {
        return forEachPosition(PositionQuery{from, to, std::nullopt, Order::BySender}, take, error);
    }
    // Every sender's last name (raw 8-bit bytes).
    std::map<fanet::Address, std::string> names(std::string& error);
    // How many records the store holds.
    std::optional<std::uint64_t> recordCount(std::string& error);

  private:
    struct Impl;
    explicit Store(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// An address as the store's integer column holds it, and back.
std::int64_t addressKey(fanet::Address address);
fanet::Address addressOfKey(std::int64_t key);

} // namespace tarvo::store
