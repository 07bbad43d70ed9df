#include <iostream>

#include "record/pipeline.h"
#include "run/outlets.h"
#include "terminal/stream_capture.h"
#include "terminal/table_view.h"

namespace tarvo::run {

namespace {

// --table: the traffic state as a full-screen table, redrawn each second.
class TableOutlet final : public Outlet {
  public:
    TableOutlet(RunParts& parts, std::unique_ptr<terminal::Screen> screen)
        : table_(std::make_unique<terminal::TableView>(std::move(screen), *parts.traffic)),
          // Warnings would tear the picture: they show in its status line
          // and reach standard error when the table is gone.
          capture_(std::make_unique<terminal::StreamCapture>(std::cerr))
    {
        table_->setStatusSource([capture = capture_.get()] { return capture->lastLine(); });
        parts.pipeline.add(*table_);
    }

    void stop() override { table_.reset(); }
    void release() override { capture_.reset(); } // after the screen is gone
    bool quitRequested() const override { return table_ && table_->quitRequested(); }

  private:
    std::unique_ptr<terminal::TableView> table_;
    std::unique_ptr<terminal::StreamCapture> capture_;
};

} // namespace

std::unique_ptr<Outlet> makeTableOutlet(RunParts& parts, OutletError& error)
{
    auto screen = terminal::openScreen(error.text);
    if (!screen) {
        error.usage = true; // --table where there is no terminal to draw on
        return nullptr;
    }
    return std::make_unique<TableOutlet>(parts, std::move(screen));
}

} // namespace tarvo::run
