#include "tools/cli/live_run.h"

#include <cstdio>

#include "tools/cli/display_output.h"

namespace tarvo::cli {

LiveRun::LiveRun(const LiveOptions& options, const live::Clock& clock) : options_(options), pipeline_(clock)
{
}

LiveRun::~LiveRun()
{
    finish();
}

bool LiveRun::start(std::string& /*error*/)
{
    if (options_.format == "text") {
        const OutputMode mode = options_.bytes ? OutputMode::Bytes : OutputMode::Text;
        prepareStandardOutput(mode);
        text_ = std::make_unique<StreamSink>(stdout, mode);
    }
    // Consumers in the order they get each record: files first.
    for (auto& consumer : consumers_)
        pipeline_.add(*consumer);
    return true;
}

DisplaySink& LiveRun::displaySink()
{
    if (text_) return *text_;
    return null_;
}

void LiveRun::tick()
{
    std::fflush(stdout);
    pipeline_.tick();
}

void LiveRun::finish()
{
    if (finished_) return;
    finished_ = true;
    std::fflush(stdout);
    consumers_.clear();
}

bool LiveRun::outputFailed() const
{
    return text_ && text_->failed();
}

} // namespace tarvo::cli
