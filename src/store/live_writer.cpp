#include "store/live_writer.h"

namespace tarvo::store {

namespace {
constexpr record::TimeMs pruneEvery_ms = 3600 * 1000;
}

LiveWriter::LiveWriter(std::unique_ptr<Store> store, std::size_t queueLimit, int keepDays, Notice notice)
    : store_(std::move(store)), queueLimit_(queueLimit), keepDays_(keepDays), notice_(std::move(notice)),
      thread_([this] { run(); })
{
}

LiveWriter::~LiveWriter()
{
    stop();
}

void LiveWriter::consume(const record::Record& record)
{
    if (!record.time) return; // a store keeps timed records only; live sources always give one
    const std::size_t copies =
        record.heardBy && !record.heardBy->stations.empty() ? record.heardBy->stations.size() : 1;
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    for (std::size_t i = 0; i < copies; ++i) {
        if (queue_.size() + inFlight_ >= queueLimit_) {
            ++counts_.dropped;
            continue;
        }
        // A merged record is stored once per station that heard it, as each
        // station's own store would hold it.
        std::string station =
            record.heardBy && !record.heardBy->stations.empty() ? record.heardBy->stations[i] : "";
        queue_.push_back({*record.time, std::move(station), std::string(record.line)});
    }
}

void LiveWriter::tick(record::TimeMs now)
{
    {
        std::lock_guard lock(mutex_);
        now_ = now;
        due_ = true;
    }
    wake_.notify_one();
}

void LiveWriter::stop()
{
    {
        std::lock_guard lock(mutex_);
        if (stopping_ && !thread_.joinable()) return;
        stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
}

LiveWriterCounts LiveWriter::counts() const
{
    std::lock_guard lock(mutex_);
    LiveWriterCounts counts = counts_;
    counts.waiting = queue_.size() + inFlight_;
    return counts;
}

void LiveWriter::run()
{
    std::vector<ReceivedLine> batch; // kept across a failure, the newer records after it
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return due_ || stopping_; });
        due_ = false;
        const bool last = stopping_;
        writeBatch(batch, lock);
        if (keepDays_ > 0 && now_ > 0 && now_ - lastPrune_ >= pruneEvery_ms) {
            lastPrune_ = now_;
            const record::TimeMs now = now_;
            lock.unlock();
            std::string error;
            const bool pruned = store_->keepDays(now, keepDays_, error).has_value();
            lock.lock();
            if (!pruned) {
                ++counts_.failures;
                counts_.lastError = error;
            }
        }
        if (last) return;
    }
}

void LiveWriter::writeBatch(std::vector<ReceivedLine>& batch, std::unique_lock<std::mutex>& lock)
{
    if (batch.empty())
        batch.swap(queue_);
    else
        batch.insert(batch.end(), std::make_move_iterator(queue_.begin()),
                     std::make_move_iterator(queue_.end()));
    queue_.clear();
    inFlight_ = batch.size();
    if (batch.empty()) return;
    lock.unlock();
    const WriteResult result = store_->write(batch);
    lock.lock();
    std::string said;
    if (!result.ok) {
        ++counts_.failures;
        counts_.lastError = result.error;
        if (!failing_) {
            said = "records not stored: " + result.error + "; kept and tried again each tick (at most " +
                   std::to_string(queueLimit_) + ")";
            failing_ = true;
            droppedBefore_ = counts_.dropped;
        } else if (counts_.dropped > droppedBefore_ && !droppedSaid_) {
            said = "records dropped: more than " + std::to_string(queueLimit_) +
                   " waiting (the journal has them: store import)";
            droppedSaid_ = true;
        }
    } else {
        counts_.rows += result.stored;
        counts_.duplicates += result.duplicates;
        ++counts_.batches;
        counts_.lastError.clear();
        if (failing_) {
            const std::uint64_t dropped = counts_.dropped - droppedBefore_;
            said = "stored again: the " + std::to_string(batch.size()) + " records kept are in" +
                   (dropped > 0 ? "; " + std::to_string(dropped) + " dropped meanwhile" : "");
        }
        failing_ = droppedSaid_ = false;
        batch.clear();
        inFlight_ = 0;
    }
    if (!said.empty() && notice_) {
        lock.unlock();
        notice_(said);
        lock.lock();
    }
}

} // namespace tarvo::store
