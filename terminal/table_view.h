#pragma once

#include <functional>
#include <memory>
#include <string>

#include "live/record.h"
#include "terminal/screen.h"
#include "traffic/traffic_state.h"

namespace tarvo::terminal {

// The traffic table as a consumer of the live records: keeps the traffic
// state and redraws it on a tick, about once a second, at once after a
// resize or a key. It only draws; records are never held up by the screen.
class TableView final : public live::RecordConsumer {
  public:
    static constexpr live::TimeMs redrawMs = 1000;

    TableView(std::unique_ptr<Screen> screen, traffic::Options options);

    void consume(const live::Record& record) override;
    void tick(live::TimeMs now) override;

    // Text for the status line (e.g. the run's last warning), asked for at
    // each redraw.
    void setStatusSource(std::function<std::string()> source) { status_ = std::move(source); }

    // The user pressed q.
    bool quitRequested() const { return quit_; }
    const traffic::TrafficState& state() const { return state_; }

  private:
    void draw(live::TimeMs now);

    std::unique_ptr<Screen> screen_;
    traffic::TrafficState state_;
    std::function<std::string()> status_;
    live::TimeMs lastDraw_ = 0;
    bool drawn_ = false;
    bool quit_ = false;
};

} // namespace tarvo::terminal
