#include "terminal/table_view.h"

#include "terminal/table_layout.h"

namespace tarvo::terminal {

TableView::TableView(std::unique_ptr<Screen> screen, traffic::Options options)
    : screen_(std::move(screen)), state_(std::move(options))
{
}

void TableView::consume(const live::Record& record)
{
    state_.consume(record);
}

void TableView::tick(live::TimeMs now)
{
    state_.tick(now);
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

void TableView::draw(live::TimeMs now)
{
    const Size size = screen_->size();
    screen_->draw(layoutTable(state_, size.rows, size.cols, status_ ? status_() : std::string()));
    lastDraw_ = now;
    drawn_ = true;
}

} // namespace tarvo::terminal
