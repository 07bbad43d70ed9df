#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "record/record.h"
#include "store/store.h"

namespace tarvo::store {

// What a live writer has done, for the station's status.
struct LiveWriterCounts {
    std::uint64_t rows = 0, duplicates = 0, batches = 0, waiting = 0, dropped = 0, failures = 0;
    std::string lastError; // of the last failure; cleared once a batch is stored again
};

// Feeds a store from the receive loop without holding it up: consume()
// copies the record into a bounded queue; each tick the writer's own thread
// takes what is queued and stores it in one transaction. A batch that fails
// (a lock, a full disk) is kept and tried again with what came after it;
// what does not fit in the queue is dropped and counted (the journal keeps
// it for a later import). Stopping writes what waits, once more.
class LiveWriter final : public record::RecordConsumer {
  public:
    // What a writer says as a store's trouble begins and ends: once when a
    // batch first fails, once when records are first dropped, and once when
    // what was kept is stored after all. Called on the writer's thread.
    using Notice = std::function<void(const std::string& text)>;

    // `keepDays` > 0: rows older than that many days before each tick's time
    // are removed, at the start and then every hour.
    LiveWriter(std::unique_ptr<Store> store, std::size_t queueLimit, int keepDays, Notice notice = {});
    ~LiveWriter() override;
    LiveWriter(const LiveWriter&) = delete;
    LiveWriter& operator=(const LiveWriter&) = delete;

    void consume(const record::Record& record) override;
    void tick(record::TimeMs now) override;
    // Writes what waits and ends the thread; idempotent.
    void stop();

    LiveWriterCounts counts() const;

  private:
    void run();
    void writeBatch(std::vector<ReceivedLine>& batch, std::unique_lock<std::mutex>& lock);

    std::unique_ptr<Store> store_;
    const std::size_t queueLimit_;
    const int keepDays_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<ReceivedLine> queue_; // guarded: taken by the thread each tick
    std::size_t inFlight_ = 0;        // guarded: the thread's batch, stored or kept for retry
    bool due_ = false, stopping_ = false;
    bool failing_ = false;            // guarded: since a batch failed, until one is stored
    bool droppedSaid_ = false;        // guarded: the drops of this trouble were said
    std::uint64_t droppedBefore_ = 0; // guarded: counts_.dropped as the trouble began
    Notice notice_;
    record::TimeMs now_ = 0;
    record::TimeMs lastPrune_ = 0;
    LiveWriterCounts counts_; // guarded
    std::thread thread_;
};

} // namespace tarvo::store
