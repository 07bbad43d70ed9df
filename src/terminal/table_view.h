#pragma once

#include <functional>
#include <memory>
#include <string>

#include "record/record.h"
#include "terminal/screen.h"
#include "traffic/traffic_state.h"

namespace tarvo::terminal {

// The traffic table, ticked with the live records: draws the traffic state
// (fed and aged by the pipeline before the table's tick) about once a
// second, at once after a resize or a key. It only draws, and acknowledges
// help calls in that state; records are never held up by the screen.
class TableView final : public record::RecordConsumer {
  public:
    static constexpr record::TimeMs redrawMs = 1000;

    TableView(std::unique_ptr<Screen> screen, traffic::TrafficState& state);

    void consume(const record::Record&) override {}
    void tick(record::TimeMs now) override;

    // Text for the status line (e.g. the run's last warning), asked for at
    // each redraw.
    void setStatusSource(std::function<std::string()> source) { status_ = std::move(source); }

    // The user pressed q.
    bool quitRequested() const { return quit_; }

  private:
    void draw(record::TimeMs now);

    std::unique_ptr<Screen> screen_;
    traffic::TrafficState& state_;
    std::function<std::string()> status_;
    record::TimeMs lastDraw_ = 0;
    bool drawn_ = false;
    bool quit_ = false;
};

} // namespace tarvo::terminal
