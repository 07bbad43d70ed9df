#include "terminal/table_view.h"

#include "terminal/table_layout.h"

namespace tarvo::terminal {

TableView::TableView(std::unique_ptr<Screen> screen, traffic::TrafficState& state)
    : screen_(std::move(screen)), state_(state)
{
}

void TableView::tick(record::TimeMs now)
{
    bool due = !drawn_ || now - lastDraw_ >= redrawMs || now < lastDraw_;
    for (Input input = screen_->poll(); input != Input::None; input = screen_->poll()) {
        switch (input) {
        case Input::Resized:
            due = true;
            break;
        case Input::Quit:
            quit_ = true;
            break;
        case Input::Acknowledge: {
            const auto sorted = state_.sorted();
            if (!sorted.empty() && sorted.front()->helpCall) state_.acknowledge(sorted.front()->address);
            due = true;
            break;
        }
        case Input::None:
            break;
        }
    }
    if (due) draw(now);
}

void TableView::draw(record::TimeMs now)
{
    const Size size = screen_->size();
    screen_->draw(layoutTable(state_, size.rows, size.cols, status_ ? status_() : std::string()));
    lastDraw_ = now;
    drawn_ = true;
}

} // namespace tarvo::terminal
