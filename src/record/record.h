#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fanet/record.h"
#include "utc/clock.h"

namespace tarvo::record {

// Which receivers heard a record merged from several stations (tarvo-cli
// merge, over MQTT).
struct HeardBy {
    std::vector<std::string> stations; // in the order their copies arrived
    // Those among them whose clock was more than 30 s off the merger's when
    // their copy arrived (or whose copy came that late).
    std::vector<std::string> clockOff;
};

// One received line that begins with '#', decoded once and handed to every
// consumer. Lent for the duration of the call: a consumer that keeps anything
// copies it.
struct Record {
    std::string_view line;      // as received, without its line end; raw 8-bit bytes
    std::optional<TimeMs> time; // when the line was complete; live sources and journals have it
    const fanet::Decoded& decoded;
    const HeardBy* heardBy = nullptr; // only on merged records
};

// Takes records in arrival order. Called on the receive loop: a consumer
// that may block (a network, a browser) queues the record and returns.
class RecordConsumer {
  public:
    virtual ~RecordConsumer() = default;
    virtual void consume(const Record& record) = 0;
    // Called about every 100 ms by live sources, with or without records:
    // ageing, redraws, periodic packets.
    virtual void tick(TimeMs /*now*/) {}
    // The source has given every line it held when it started (a followed
    // log's existing lines); the records after this are being received now.
    // Sources without such a backlog never call it.
    virtual void caughtUp() {}
};

// Passes records on to `inner` only once the source has caught up: for a
// consumer that must see nothing stale (the OGN uplink behind a followed
// log). Ticks always pass.
class AfterCatchUp final : public RecordConsumer {
  public:
    // `caughtUp`: the source has no backlog.
    AfterCatchUp(RecordConsumer& inner, bool caughtUp) : inner_(inner), caughtUp_(caughtUp) {}
    void consume(const Record& record) override
    {
        if (caughtUp_) inner_.consume(record);
    }
    void tick(TimeMs now) override { inner_.tick(now); }
    void caughtUp() override
    {
        caughtUp_ = true;
        inner_.caughtUp();
    }

  private:
    RecordConsumer& inner_;
    bool caughtUp_;
};

} // namespace tarvo::record
