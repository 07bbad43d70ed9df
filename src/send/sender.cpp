#include "send/sender.h"

#include <algorithm>

namespace tarvo::send {

namespace {

constexpr SteadyMs minuteMs = 60'000;

std::string joined(const std::vector<std::string>& fields)
{
    std::string out;
    for (const std::string& field : fields) {
        if (!out.empty()) out += ',';
        out += field;
    }
    return out;
}

} // namespace

std::string_view outcomeName(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Accepted:
        return "accepted";
    case Outcome::Acknowledged:
        return "ack";
    case Outcome::NotAcknowledged:
        return "nack";
    case Outcome::Refused:
        return "refused";
    case Outcome::NoAnswer:
        return "no answer";
    case Outcome::NoAcknowledgement:
        return "no acknowledgement";
    case Outcome::NotWritten:
        return "not written";
    }
    return "unknown";
}

Sender::Sender(const Options& options, Write write, Report report)
    : options_(options), write_(std::move(write)), report_(std::move(report))
{
}

std::optional<std::uint64_t> Sender::enqueue(Outgoing outgoing)
{
    if (queue_.size() >= options_.queueLimit) return std::nullopt;
    const std::uint64_t id = nextId_++;
    queue_.push_back({id, std::move(outgoing), 0, 0});
    return id;
}

bool Sender::holds(std::string_view what) const
{
    if (inFlight_ && inFlight_->outgoing.what == what) return true;
    return std::any_of(queue_.begin(), queue_.end(),
                       [what](const Entry& entry) { return entry.outgoing.what == what; });
}

void Sender::finish(Entry& entry, Outcome outcome, std::string detail, bool final)
{
    Event event;
    event.id = entry.id;
    event.outgoing = &entry.outgoing;
    event.outcome = outcome;
    event.detail = std::move(detail);
    event.final = final;
    report_(event);
}

void Sender::reply(const fanet::ReceiverReply& reply, SteadyMs now)
{
    if (reply.code != "FNR" || reply.fields.empty()) return;
    const std::string& kind = reply.fields[0];
    if ((kind == "ACK" || kind == "NACK") && reply.fields.size() >= 3) {
        const auto from = fanet::parseAddress(reply.fields[1] + ":" + reply.fields[2]);
        const auto waiting = std::find_if(awaitingAck_.begin(), awaitingAck_.end(),
                                          [&](const Entry& entry) { return entry.outgoing.to == from; });
        if (!from || waiting == awaitingAck_.end()) return;
        Entry entry = std::move(*waiting);
        awaitingAck_.erase(waiting);
        finish(entry, kind == "ACK" ? Outcome::Acknowledged : Outcome::NotAcknowledged, joined(reply.fields),
               true);
        return;
    }
    if (!inFlight_ || (kind != "OK" && kind != "ERR")) return;

    Entry entry = std::move(*inFlight_);
    inFlight_.reset();
    if (kind == "OK") {
        transmitted_.push_back(entry.sentAt);
        const bool awaitAck = entry.outgoing.ack && entry.outgoing.to;
        finish(entry, Outcome::Accepted, "OK", !awaitAck);
        if (awaitAck) {
            entry.sentAt = now; // the acknowledgement's time-out runs from here
            awaitingAck_.push_back(std::move(entry));
        }
        return;
    }
    const bool busy = reply.fields.size() >= 2 && reply.fields[1] == "14";
    if (busy && entry.busyReplies < options_.busyRetries) {
        // The module's queue is full: the same frame again, first in line,
        // after a pause that grows while it stays full.
        SteadyMs pause = options_.busyPauseMs;
        for (int i = 0; i < entry.busyReplies && pause < options_.busyPauseMaxMs; ++i)
            pause *= 2;
        ++entry.busyReplies;
        notBefore_ = now + std::min(pause, options_.busyPauseMaxMs);
        queue_.push_front(std::move(entry));
        return;
    }
    finish(entry, Outcome::Refused, joined(reply.fields), true);
}

void Sender::tick(SteadyMs now)
{
    if (inFlight_ && now - inFlight_->sentAt >= options_.replyTimeoutMs) {
        Entry entry = std::move(*inFlight_);
        inFlight_.reset();
        finish(entry, Outcome::NoAnswer, {}, true);
    }
    while (!awaitingAck_.empty() && now - awaitingAck_.front().sentAt >= options_.ackTimeoutMs) {
        Entry entry = std::move(awaitingAck_.front());
        awaitingAck_.pop_front();
        finish(entry, Outcome::NoAcknowledgement, {}, true);
    }
    while (!transmitted_.empty() && now - transmitted_.front() >= minuteMs)
        transmitted_.pop_front();

    if (inFlight_ || queue_.empty() || now < notBefore_) return;
    if (transmitted_.size() >= static_cast<std::size_t>(std::max(0, options_.maxPerMinute))) return;
    Entry entry = std::move(queue_.front());
    queue_.pop_front();
    entry.sentAt = now;
    if (!write_(entry.outgoing.command)) {
        finish(entry, Outcome::NotWritten, {}, true);
        return;
    }
    inFlight_ = std::move(entry);
}

} // namespace tarvo::send
