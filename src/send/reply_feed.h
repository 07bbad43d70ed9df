#pragma once

#include <functional>
#include <variant>

#include "record/record.h"
#include "send/sender.h"

namespace tarvo::send {

// Gives the sender the module's replies from the records the receive loop
// produces: one reader of the port, and sending never holds receiving up.
class ReplyFeed final : public record::RecordConsumer {
  public:
    ReplyFeed(Sender& sender, std::function<SteadyMs()> now) : sender_(sender), now_(std::move(now)) {}

    void consume(const record::Record& record) override
    {
        if (const auto* reply = std::get_if<fanet::ReceiverReply>(&record.decoded))
            sender_.reply(*reply, now_());
    }

  private:
    Sender& sender_;
    std::function<SteadyMs()> now_;
};

} // namespace tarvo::send
