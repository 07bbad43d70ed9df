#include <sqlite3.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "store/live_writer.h"
#include "tests/store/store_files.h"

namespace tarvo::store {
namespace {

using namespace testing;

constexpr fanet::Address pilot{0x11, 0x2B5};
constexpr record::TimeMs noon = 1'796'817'600'000; // 2026-12-09T12:00:00Z

// Hands the writer a record as the receive loop would: lent for the call.
void feed(LiveWriter& writer, std::optional<record::TimeMs> time, const std::string& line,
          const record::HeardBy* heardBy = nullptr)
{
    const fanet::Decoded decoded = fanet::decodeLine(line);
    writer.consume(record::Record{line, time, decoded, heardBy});
}

// The writer's thread is its own: wait for what it is to have done.
bool waitFor(const std::function<bool()>& done)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::uint64_t storedRecords(const std::string& file)
{
    std::string error;
    auto store = Store::open(file, error);
    EXPECT_TRUE(store) << error;
    return store ? store->recordCount(error).value_or(0) : 0;
}

TEST_F(StoreFiles, LiveWriterKeepsABatchALockRefusedAndStoresItWithTheNextOnesOnce)
{
    std::string error;
    auto store = Store::open(path("h.sqlite"), error, {.busyTimeout_ms = 0});
    ASSERT_TRUE(store) << error;
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path("h.sqlite").c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    std::mutex said;
    std::vector<std::string> notices;
    LiveWriter writer(std::move(store), 100, 0, [&](const std::string& text) {
        std::lock_guard lock(said);
        notices.push_back(text);
    });
    feed(writer, noon, trackingLine(pilot, 47.18, 8.52, 900, 30));
    feed(writer, noon + 1000, trackingLine(pilot, 47.19, 8.53, 950, 32));
    feed(writer, noon + 1500, "#FNR OK");
    writer.tick(noon + 2000);
    ASSERT_TRUE(waitFor([&] { return writer.counts().failures >= 1; }));
    LiveWriterCounts counts = writer.counts();
    EXPECT_EQ(counts.rows, 0u);
    EXPECT_EQ(counts.waiting, 3u);
    EXPECT_NE(counts.lastError.find("locked"), std::string::npos) << counts.lastError;

    // Records keep arriving while it is locked, and it stays locked for
    // more than one tick; once free, all of them go in.
    feed(writer, noon + 3000, trackingLine(pilot, 47.2, 8.54, 1000, 30));
    ASSERT_TRUE(waitFor([&] {
        writer.tick(noon + 3500);
        return writer.counts().failures >= 3;
    }));
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    ASSERT_TRUE(waitFor([&] {
        writer.tick(noon + 4000);
        return writer.counts().rows == 4;
    }));
    counts = writer.counts();
    EXPECT_EQ(counts.waiting, 0u);
    EXPECT_EQ(counts.duplicates, 0u);
    EXPECT_TRUE(counts.lastError.empty()) << counts.lastError;
    writer.stop();
    EXPECT_EQ(storedRecords(path("h.sqlite")), 4u);
    // Said once as it began, once as it ended, not at every failure.
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].rfind("records not stored: ", 0), 0u) << notices[0];
    EXPECT_NE(notices[0].find("locked"), std::string::npos) << notices[0];
    EXPECT_EQ(notices[1], "stored again: the 4 records kept are in");
}

TEST_F(StoreFiles, LiveWriterDropsPastItsQueueAndStoresWhatWaitsWhenStopped)
{
    std::string error;
    auto store = Store::open(path("h.sqlite"), error);
    ASSERT_TRUE(store) << error;
    LiveWriter writer(std::move(store), 3, 0);
    // A merged record, once per station that heard it.
    const record::HeardBy both{{"ridge", "valley"}, {}};
    feed(writer, noon, trackingLine(pilot, 47.18, 8.52, 900, 30), &both);
    feed(writer, noon + 1000, "#FNR OK");
    feed(writer, noon + 2000, "#FNR OK");  // past the queue's 3
    feed(writer, std::nullopt, "#FNR OK"); // without a time: not for a store
    EXPECT_EQ(writer.counts().dropped, 1u);
    EXPECT_EQ(writer.counts().waiting, 3u);
    writer.stop(); // no tick came: stopping writes them
    const LiveWriterCounts counts = writer.counts();
    EXPECT_EQ(counts.rows, 3u);
    EXPECT_EQ(counts.batches, 1u);
    EXPECT_EQ(counts.waiting, 0u);
    EXPECT_EQ(storedRecords(path("h.sqlite")), 3u);
}

} // namespace
} // namespace tarvo::store
