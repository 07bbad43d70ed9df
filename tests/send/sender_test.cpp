/*
 * Tests of the Sender. It holds queued commands and, on each tick, writes at most one of them
 * through a write callback. Each receiver reply then decides that command's outcome, which reaches
 * an event callback. Harness records every write and every event as a string and feeds replies at
 * chosen times, so a manual clock can check each rule: the reply timeout, the wait for an
 * acknowledgement, growing pauses on a full module queue, the per-minute cap and the queue limit.
 * A command goes through enqueue, then a tick that writes it, then the reply or timeout that ends
 * it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fanet/record.h"
#include "send/sender.h"

namespace tarvo::send {
namespace {

// When the line is not a receiver reply, the expectation fails and a default reply is passed on,
// so the test reports instead of reading through null.
fanet::ReceiverReply replyOf(std::string_view line)
{
    const fanet::Decoded decoded = fanet::decodeLine(line);
    const auto* reply = std::get_if<fanet::ReceiverReply>(&decoded);
    EXPECT_NE(reply, nullptr) << line;
    return reply != nullptr ? *reply : fanet::ReceiverReply{};
}

// The first two fields are fixed; each test varies only the command, the addressee and whether an
// acknowledgement is wanted.
Outgoing frame(std::string command, std::optional<fanet::Address> to = std::nullopt, bool ack = false)
{
    return {"message", "x", to, ack, std::move(command)};
}

// A sender on a manual clock that keeps what it wrote and what it said.
struct Harness {
    std::vector<std::string> written;
    std::vector<std::string> events; // "<id> <outcome>[ <detail>][ final]"
    // When false, the write callback records nothing and reports failure, as a port that takes no
    // bytes would.
    bool writable = true;
    Sender sender;

    explicit Harness(Sender::Options options = {})
        : sender(
              options,
              [this](std::string_view command) {
                  // Only writes that succeed are recorded, so written.size() counts the commands
                  // that actually went out.
                  if (writable) written.emplace_back(command);
                  return writable;
              },
              [this](const Event& event) {
                  // Ids count from 1 in enqueue order, giving texts such as "1 accepted OK final"
                  // or "2 no acknowledgement final".
                  std::string text = std::to_string(event.id) + " " + std::string(outcomeName(event.outcome));
                  if (!event.detail.empty()) text += " " + event.detail;
                  if (event.final) text += " final";
                  events.push_back(text);
              })
    {
    }
    void answer(std::string_view line, SteadyMs now) { sender.reply(replyOf(line), now); }
};

TEST(Sender, EachReplyEndsTheCommandInFlightAsItSays)
{
    const fanet::Address peer{0x11, 0x1FE3};
    // OK ends a plain command finally, while a command that wants an acknowledgement is accepted
    // but keeps waiting; ERR is final either way.
    const struct {
        const char* reply;
        bool ack;
        std::vector<std::string> events;
    } cases[] = {
        {"#FNR OK", false, {"1 accepted OK final"}},
        {"#FNR OK", true, {"1 accepted OK"}},
        {"#FNR ERR,33,frm too long", false, {"1 refused ERR,33,frm too long final"}},
        {"#FNR ERR,34,frm broken", true, {"1 refused ERR,34,frm broken final"}},
        {"#FNR ERR,12,incompatible type", false, {"1 refused ERR,12,incompatible type final"}},
        // Not an answer to a command: the one in flight still waits.
        {"#FNR MSG,1,initialized", false, {}},
        {"#DGR OK", false, {}},
        {"#FNR ACK,11,1FE3", true, {}},
    };
    for (const auto& c : cases) {
        // A fresh harness for each case keeps the id at 1 and the events to that one reply.
        Harness h;
        h.sender.enqueue(frame("#FNT 3,11,1FE3,0,1,1,00\n", peer, c.ack));
        h.sender.tick(0);
        ASSERT_EQ(h.written.size(), 1U);
        h.answer(c.reply, 10);
        EXPECT_EQ(h.events, c.events) << c.reply;
    }
}

TEST(Sender, OneCommandInFlightAndTheNextOnlyAfterItsReply)
{
    Harness h;
    h.sender.enqueue(frame("#FNT A\n"));
    h.sender.enqueue(frame("#FNT B\n"));
    h.sender.tick(0);
    // Without a reply to A, a later tick writes nothing more.
    h.sender.tick(100);
    EXPECT_EQ(h.written, std::vector<std::string>{"#FNT A\n"});
    h.answer("#FNR OK", 150);
    h.sender.tick(200);
    EXPECT_EQ(h.written, (std::vector<std::string>{"#FNT A\n", "#FNT B\n"}));
    // B is written but still waits for its reply.
    EXPECT_FALSE(h.sender.idle());
    h.answer("#FNR OK", 250);
    EXPECT_TRUE(h.sender.idle());
    // A late OK with nothing in flight is nobody's.
    h.answer("#FNR OK", 300);
    // The late OK adds no third event.
    EXPECT_EQ(h.events, (std::vector<std::string>{"1 accepted OK final", "2 accepted OK final"}));
}

TEST(Sender, AFullModuleQueueIsRetriedWithAGrowingPause)
{
    Harness h;
    h.sender.enqueue(frame("#FNT A\n"));
    h.sender.enqueue(frame("#FNT B\n"));
    h.sender.tick(0);
    // A full buffer is not an outcome: no event, and A stays first in line.
    h.answer("#FNR ERR,14,tx buffer full", 10);
    // The first pause is 500 ms from the busy reply at 10, so the retry comes at 510, not at 509.
    h.sender.tick(509);
    EXPECT_EQ(h.written.size(), 1U) << "retried before the pause";
    h.sender.tick(510);
    EXPECT_EQ(h.written.back(), "#FNT A\n") << "the same frame first";
    h.answer("#FNR ERR,14,tx buffer full", 520);
    // The second busy reply at 520 brings a 1000 ms pause, so the retry comes at 1520.
    h.sender.tick(1519);
    EXPECT_EQ(h.written.size(), 2U) << "the second pause is twice the first";
    h.sender.tick(1520);
    EXPECT_EQ(h.written.size(), 3U);
    h.answer("#FNR OK", 1530);
    h.sender.tick(1540);
    EXPECT_EQ(h.written.back(), "#FNT B\n");
    // The busy replies left no events; only the final OK did.
    EXPECT_EQ(h.events, std::vector<std::string>{"1 accepted OK final"});
}

TEST(Sender, AModuleThatStaysFullRefusesInTheEnd)
{
    Sender::Options options;
    // Two retries mean three writes in all: the first busy reply leads to retry one, the second to
    // retry two, and the third ends the command refused.
    options.busyRetries = 2;
    Harness h(options);
    h.sender.enqueue(frame("#FNT A\n"));
    SteadyMs now = 0;
    for (int i = 0; i < 3; ++i) {
        h.sender.tick(now);
        h.answer("#FNR ERR,14,tx buffer full", now);
        // Steps of 10 s are longer than the 500 and 1000 ms pauses, so every tick retries.
        now += 10'000;
    }
    EXPECT_EQ(h.written.size(), 3U);
    EXPECT_EQ(h.events, std::vector<std::string>{"1 refused ERR,14,tx buffer full final"});
    EXPECT_TRUE(h.sender.idle());
}

TEST(Sender, NoMoreThanTheCapInAnyMinute)
{
    Sender::Options options;
    options.maxPerMinute = 3;
    Harness h(options);
    for (int i = 0; i < 5; ++i)
        h.sender.enqueue(frame("#FNT " + std::to_string(i) + "\n"));
    SteadyMs now = 0;
    // One tick every 100 ms for a whole minute: writes go out at 0, 100 and 200, and then the cap
    // holds.
    for (; now < 60'000; now += 100) {
        h.sender.tick(now);
        // A reply is given only while some write still lacks its event, so each command is
        // answered once.
        if (h.written.size() > h.events.size()) h.answer("#FNR OK", now);
    }
    EXPECT_EQ(h.written.size(), 3U);
    // The first went at 0: a minute later there is room for one more.
    h.sender.tick(60'000);
    EXPECT_EQ(h.written.size(), 4U);
    h.answer("#FNR OK", 60'000);
    // The second write went at 100, so the fifth may not go until 60'100.
    h.sender.tick(60'099);
    EXPECT_EQ(h.written.size(), 4U);
    h.sender.tick(60'100);
    EXPECT_EQ(h.written.size(), 5U);
}

TEST(Sender, TimeOutsForTheReplyAndTheAcknowledgement)
{
    const fanet::Address peer{0x11, 0x1FE3};
    const fanet::Address other{0x11, 0x0001};
    Harness h;
    h.sender.enqueue(frame("#FNT A\n"));
    h.sender.enqueue(frame("#FNT B\n", peer, true));
    h.sender.enqueue(frame("#FNT C\n", other, true));
    h.sender.tick(0);
    // The reply timeout is 3000 ms: nothing happens at 2999, and A ends unanswered at 3000.
    h.sender.tick(2999);
    EXPECT_TRUE(h.events.empty());
    h.sender.tick(3000);
    EXPECT_EQ(h.events, std::vector<std::string>{"1 no answer final"});
    // The next command goes on a later tick, even at the same time.
    h.sender.tick(3000);
    EXPECT_EQ(h.written.back(), "#FNT B\n");
    h.answer("#FNR OK", 3100);
    // B waiting for its acknowledgement does not hold the line: C is written while B still waits.
    h.sender.tick(3200);
    h.answer("#FNR OK", 3300);
    // The ACK names its sender: C's addressee answers first, B's never.
    h.answer("#FNR NACK,11,1", 4000);
    // B was accepted at 3100 and gives up at 18'100, a 15'000 ms wait for its acknowledgement.
    h.sender.tick(18'099);
    EXPECT_FALSE(h.sender.idle());
    h.sender.tick(18'100);
    EXPECT_TRUE(h.sender.idle());
    EXPECT_EQ(h.events, (std::vector<std::string>{"1 no answer final", "2 accepted OK", "3 accepted OK",
                                                  "3 nack NACK,11,1 final", "2 no acknowledgement final"}));
}

TEST(Sender, APortThatTakesNothingEndsTheCommandAndAFullQueueTurnsAway)
{
    Sender::Options options;
    // With a limit of 2, the third enqueue is turned away and returns false.
    options.queueLimit = 2;
    Harness h(options);
    EXPECT_TRUE(h.sender.enqueue(frame("#FNT A\n")));
    EXPECT_TRUE(h.sender.enqueue(frame("#FNT B\n")));
    EXPECT_FALSE(h.sender.enqueue(frame("#FNT C\n")));
    h.writable = false;
    // A write that fails ends command 1 at once with "not written".
    h.sender.tick(0);
    EXPECT_EQ(h.events, std::vector<std::string>{"1 not written final"});
}

} // namespace
} // namespace tarvo::send
