#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fanet/record.h"
#include "send/outgoing.h"

namespace tarvo::send {

// Milliseconds of a steady clock.
using SteadyMs = std::int64_t;

// How an outgoing frame ended, or what it reached on the way.
enum class Outcome {
    Accepted,          // "#FNR OK": the module took it (final unless an ACK is awaited)
    Acknowledged,      // "#FNR ACK,MM,DDDD" from the addressee
    NotAcknowledged,   // "#FNR NACK,MM,DDDD": no acknowledgement after the module's retries
    Refused,           // "#FNR ERR,...": the module's text in `detail`
    NoAnswer,          // no reply within the time-out
    NoAcknowledgement, // accepted, but neither ACK nor NACK within the time-out
    NotWritten,        // the port took no command
};
// "accepted", "ack", "nack", "refused", "no answer", "no acknowledgement", "not written"
std::string_view outcomeName(Outcome outcome);

struct Event {
    std::uint64_t id = 0;
    const Outgoing* outgoing = nullptr; // lent for the call
    Outcome outcome = Outcome::Accepted;
    std::string detail; // the module's reply line's fields, as received
    bool final = false; // nothing more will be said about this one
};

// Hands frames to the module one at a time: the next command is written
// only once the last one's reply has come. "ERR,14" (its queue is full) is
// retried with a growing pause; at most `maxPerMinute` frames are given in
// any minute, to leave the channel to the aircraft. Nothing here waits:
// writes go through `write`, replies come from the records the live loop
// decodes (reply()), and the loop's ticks (tick()) send what is due.
class Sender {
  public:
    struct Options {
        int maxPerMinute = 10;
        SteadyMs replyTimeoutMs = 3000; // for "#FNR OK" or ERR
        SteadyMs ackTimeoutMs = 15000;  // for ACK or NACK after OK
        SteadyMs busyPauseMs = 500;     // after the first ERR,14; doubled each time
        SteadyMs busyPauseMaxMs = 8000;
        int busyRetries = 6;         // then it counts as refused
        std::size_t queueLimit = 64; // frames waiting; more are turned away
    };
    using Write = std::function<bool(std::string_view command)>;
    using Report = std::function<void(const Event&)>;

    Sender(const Options& options, Write write, Report report);

    // Queues a frame; its id, or nullopt when the queue is full.
    std::optional<std::uint64_t> enqueue(Outgoing outgoing);
    // A line from the module, decoded; only "#FNR" replies matter.
    void reply(const fanet::ReceiverReply& reply, SteadyMs now);
    // Time-outs, and the next command when one is due.
    void tick(SteadyMs now);

    // Nothing queued, in flight or awaiting an acknowledgement.
    bool idle() const { return queue_.empty() && !inFlight_ && awaitingAck_.empty(); }
    std::size_t queued() const { return queue_.size(); }
    // A frame of this kind ("name", ...) is queued or in flight.
    bool holds(std::string_view what) const;

  private:
    struct Entry {
        std::uint64_t id = 0;
        Outgoing outgoing;
        int busyReplies = 0;
        SteadyMs sentAt = 0;
    };

    void finish(Entry& entry, Outcome outcome, std::string detail, bool final);

    Options options_;
    Write write_;
    Report report_;
    std::uint64_t nextId_ = 1;
    std::deque<Entry> queue_;
    std::optional<Entry> inFlight_;
    std::deque<Entry> awaitingAck_;    // accepted, an ACK or NACK to come; oldest first
    std::deque<SteadyMs> transmitted_; // when accepted frames were written, the last minute's
    SteadyMs notBefore_ = 0;           // after ERR,14
};

} // namespace tarvo::send
