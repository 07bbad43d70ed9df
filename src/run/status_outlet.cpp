#include "http/status_feed.h"
#include "record/pipeline.h"
#include "run/outlets.h"
#include "run/status_file.h"

namespace tarvo::run {

namespace {

// The station's health, from the same records and the run's outlets: on
// the map's /api/status and /metrics with --http, in a file with
// --status-file.
class StatusOutlet final : public Outlet {
  public:
    explicit StatusOutlet(RunParts& parts)
        : feed_(std::make_unique<http::StatusFeed>(parts.server, TARVO_VERSION, parts.pipeline.clock().now(),
                                                   parts.status))
    {
    }

    bool start(RunParts& parts, std::string& error)
    {
        const record::TimeMs now = parts.pipeline.clock().now();
        if (!parts.options.statusFile.empty()) {
            file_ = std::make_unique<StatusFile>(parts.options.statusFile);
            // The first one written now: a file that cannot be is said at once.
            std::string first;
            feed_->setWriter([&first](const std::string& json) { first = json; });
            feed_->publish(now);
            if (!file_->write(first, error)) return false;
            feed_->setWriter([file = file_.get()](const std::string& json) { file->update(json); });
        } else {
            feed_->publish(now);
        }
        parts.pipeline.add(*feed_);
        return true;
    }

    void stop() override { feed_.reset(); }
    void release() override
    {
        if (file_) file_->remove();
        file_.reset();
    }
    void describe(StartLine& line) const override
    {
        if (file_) line.status = "status in " + file_->path();
    }

  private:
    std::unique_ptr<http::StatusFeed> feed_;
    std::unique_ptr<StatusFile> file_;
};

} // namespace

std::unique_ptr<Outlet> makeStatusOutlet(RunParts& parts, OutletError& error)
{
    auto outlet = std::make_unique<StatusOutlet>(parts);
    if (!outlet->start(parts, error.text)) return nullptr;
    return outlet;
}

} // namespace tarvo::run
