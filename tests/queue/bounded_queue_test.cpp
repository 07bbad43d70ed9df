#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "queue/bounded_queue.h"

namespace tarvo::record {
namespace {

using namespace std::chrono_literals;

TEST(BoundedQueue, DropsTheOldestWhenFullAndCountsThem)
{
    BoundedQueue<int> queue(3);
    for (int i = 1; i <= 5; ++i)
        queue.push(i);
    EXPECT_EQ(queue.size(), 3u);
    EXPECT_EQ(queue.dropped(), 2u);
    EXPECT_EQ(queue.tryPop(), 3);
    EXPECT_EQ(queue.pop(0ms), 4);
    EXPECT_EQ(queue.tryPop(), 5);
    EXPECT_EQ(queue.tryPop(), std::nullopt);
    EXPECT_EQ(queue.pop(1ms), std::nullopt);
    EXPECT_EQ(queue.dropped(), 2u);
}

TEST(BoundedQueue, ZeroCapacityHoldsOne)
{
    BoundedQueue<int> queue(0);
    EXPECT_EQ(queue.capacity(), 1u);
    queue.push(1);
    queue.push(2);
    EXPECT_EQ(queue.tryPop(), 2);
    EXPECT_EQ(queue.dropped(), 1u);
}

TEST(BoundedQueue, PushAndCloseWakeAWaitingReader)
{
    BoundedQueue<int> queue(4);
    std::optional<int> got;
    std::thread reader([&] { got = queue.pop(60s); });
    queue.push(7);
    reader.join();
    EXPECT_EQ(got, 7);

    std::optional<int> none = 0;
    std::thread waiter([&] { none = queue.pop(60s); });
    queue.close();
    waiter.join(); // hangs for a minute if close() did not wake it
    EXPECT_EQ(none, std::nullopt);
    queue.push(8); // still taken after close
    EXPECT_EQ(queue.tryPop(), 8);
}

} // namespace
} // namespace tarvo::record
