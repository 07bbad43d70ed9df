// The link with a transport of the test's own: the queue's bounds, the
// pauses, the counts, and a stop that ends a pause or a connection at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "net/outbound_link.h"

namespace tarvo::net {
namespace {

using namespace std::chrono_literals;

// How long a test waits for something that should happen at once.
constexpr auto patience = 20s;

TEST(SendQueue, DropsTheOldestPastEitherBound)
{
    SendQueue queue({3, 10});
    for (const char* m : {"aaaa", "bbbb"})
        queue.push({m, 0});
    EXPECT_EQ(queue.bytes(), 8u);
    queue.push({"cccc", 0}); // 12 bytes: the oldest goes
    EXPECT_EQ(queue.dropped(), 1u);
    EXPECT_EQ(queue.bytes(), 8u);
    for (const char* m : {"d", "e"})
        queue.push({m, 0}); // 4 messages: the oldest goes
    EXPECT_EQ(queue.dropped(), 2u);
    std::string order;
    while (auto m = queue.tryPop())
        order += m->data + " ";
    EXPECT_EQ(order, "cccc d e ");
    EXPECT_EQ(queue.bytes(), 0u);

    // One message bigger than the byte bound: kept alone, the rest dropped.
    queue.push({"x", 1});
    queue.push({std::string(50, 'y'), 2});
    EXPECT_EQ(queue.dropped(), 3u);
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue.tryPop()->at, 2);
}

TEST(Backoff, DoublesToTheMaxAndStartsAgainAfterASuccess)
{
    Backoff exact({200, 800, 0});
    std::vector<int> pauses;
    for (int i = 0; i < 5; ++i)
        pauses.push_back(exact.next());
    EXPECT_EQ(pauses, (std::vector<int>{200, 400, 800, 800, 800}));
    exact.reset();
    EXPECT_EQ(exact.next(), 200);

    Backoff odd({700, 1000, 0}); // doubling would pass the max
    EXPECT_EQ(odd.next(), 700);
    EXPECT_EQ(odd.next(), 1000);
}

TEST(Backoff, JitterStaysWithinTheBoundsAndSpreads)
{
    for (const std::uint32_t seed : {1u, 2u, 3u}) {
        Backoff jittered({1000, 16000, 0.25}, seed);
        std::set<int> atMax;
        int nominal = 1000;
        for (int i = 0; i < 200; ++i) {
            const int pause = jittered.next();
            EXPECT_LE(pause, nominal) << "attempt " << i;
            EXPECT_GE(pause, std::max(1000, nominal * 3 / 4)) << "attempt " << i;
            if (nominal == 16000) atMax.insert(pause);
            nominal = std::min(16000, nominal * 2);
        }
        EXPECT_GT(atMax.size(), 50u) << "the pauses at the max are not spread";
    }
    // A max no larger than the first pause leaves nothing to spread.
    Backoff flat({3600000, 3600000, 0.25});
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(flat.next(), 3600000);
}

// Lines from any thread; a test waits for a count of those with a text.
class Log {
  public:
    OutboundLink::Log sink()
    {
        return [this](std::string_view line) {
            {
                std::lock_guard lock(mutex_);
                lines_.emplace_back(line);
            }
            changed_.notify_all();
        };
    }
    bool await(const std::string& part, std::size_t count = 1)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, patience, [&] {
            std::size_t n = 0;
            for (const auto& line : lines_)
                n += line.find(part) != std::string::npos;
            return n >= count;
        });
    }
    std::vector<std::string> lines()
    {
        std::lock_guard lock(mutex_);
        return lines_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
};

// Each connection runs the next step of a script; with none left it is
// accepted and holds until the link stops, as a far end that is up does,
// sending what is queued as it is notified.
class ScriptedTransport final : public LinkTransport {
  public:
    enum class Step { Fail, AcceptThenCut };
    explicit ScriptedTransport(std::vector<Step> script) : script_(std::move(script)) {}

    void connection(OutboundLink& link) override
    {
        std::unique_lock lock(mutex_);
        ++attempts_;
        if (next_ < script_.size()) {
            const Step step = script_[next_++];
            if (step == Step::AcceptThenCut) link.accepted();
            return;
        }
        link.setState(LinkState::Handshake);
        link.accepted();
        while (!link.stopping()) {
            while (auto message = link.take()) {
                link.sent(1, message->data.size());
                sent_.push_back(message->data);
            }
            changed_.notify_all();
            woken_.wait(lock);
        }
    }
    void notify() override
    {
        std::lock_guard lock(mutex_);
        ++notified_;
        woken_.notify_all();
    }
    void stopped() override { stoppedCalls_++; }

    bool awaitSent(std::size_t n)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, patience, [&] { return sent_.size() >= n; });
    }
    std::vector<std::string> sent()
    {
        std::lock_guard lock(mutex_);
        return sent_;
    }
    int attempts()
    {
        std::lock_guard lock(mutex_);
        return attempts_;
    }
    std::atomic<int> stoppedCalls_{0};

  private:
    std::mutex mutex_;
    std::condition_variable woken_, changed_;
    std::vector<Step> script_;
    std::size_t next_ = 0;
    int attempts_ = 0;
    int notified_ = 0;
    std::vector<std::string> sent_;
};

LinkSettings exactPauses(int firstMs, int maxMs)
{
    LinkSettings s;
    s.reconnect = {firstMs, maxMs, 0};
    return s;
}

// stop() on a thread of its own; true when it returned within `bound`, far
// less than any pause the test set. Waits for it in any case.
bool stopsWithin(OutboundLink& link, std::chrono::milliseconds bound)
{
    auto done = std::async(std::launch::async, [&] { link.stop(); });
    const bool prompt = done.wait_for(bound) == std::future_status::ready;
    done.wait();
    return prompt;
}

TEST(OutboundLink, PausesGrowWhileAttemptsFailAndStartShortAfterAnAcceptance)
{
    using enum ScriptedTransport::Step;
    ScriptedTransport transport({Fail, Fail, Fail, AcceptThenCut, Fail});
    Log log;
    OutboundLink link(exactPauses(1, 4), transport, log.sink());
    link.start();
    ASSERT_TRUE(log.await("retrying in", 5));
    // Connected for good: the sixth connection holds.
    link.push("hello", 7);
    ASSERT_TRUE(transport.awaitSent(1));
    EXPECT_EQ(transport.sent(), std::vector<std::string>{"hello"});
    std::vector<std::string> pauses;
    for (const auto& line : log.lines())
        pauses.push_back(line);
    EXPECT_EQ(pauses, (std::vector<std::string>{"retrying in 1 ms", "retrying in 2 ms", "retrying in 4 ms",
                                                "retrying in 1 ms", "retrying in 2 ms"}));
    const LinkCounts counts = link.counts();
    EXPECT_EQ(counts.failures, 5u);
    EXPECT_EQ(counts.connects, 2u);
    EXPECT_EQ(counts.queued, 1u);
    EXPECT_EQ(counts.sentMessages, 1u);
    EXPECT_EQ(counts.sentBytes, 5u);
    EXPECT_EQ(counts.state, LinkState::Connected);
    EXPECT_TRUE(stopsWithin(link, 10s));
    EXPECT_EQ(link.counts().state, LinkState::Stopped);
    EXPECT_EQ(transport.stoppedCalls_, 1);
}

TEST(OutboundLink, StopEndsAPauseAndAConnectionAtOnce)
{
    using enum ScriptedTransport::Step;
    {
        // Refused, then an hour's pause.
        ScriptedTransport transport({Fail});
        Log log;
        OutboundLink link(exactPauses(3600000, 3600000), transport, log.sink());
        link.start();
        ASSERT_TRUE(log.await("retrying in 3600 s"));
        EXPECT_TRUE(stopsWithin(link, 10s));
        EXPECT_EQ(transport.attempts(), 1);
        EXPECT_EQ(link.counts().state, LinkState::Stopped);
    }
    {
        // Connected and idle: the transport is told, and its connection ends.
        ScriptedTransport transport({});
        Log log;
        OutboundLink link(exactPauses(3600000, 3600000), transport, log.sink());
        link.start();
        link.push("x");
        ASSERT_TRUE(transport.awaitSent(1));
        EXPECT_TRUE(stopsWithin(link, 10s));
        EXPECT_TRUE(log.lines().empty());
    }
    {
        // Never started: stop and the destructor have nothing to wait for,
        // and what was pushed is counted.
        ScriptedTransport transport({});
        OutboundLink link(LinkSettings{{}, {2, 1000}}, transport, [](std::string_view) {});
        for (const char* m : {"a", "b", "c"})
            link.push(m);
        EXPECT_EQ(link.counts().dropped, 1u);
        EXPECT_EQ(link.counts().waiting, 2u);
        link.stop();
        EXPECT_EQ(transport.attempts(), 0);
    }
}

} // namespace
} // namespace tarvo::net
