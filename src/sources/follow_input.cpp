#include "sources/follow_input.h"

namespace tarvo::sources {

FollowInput::FollowInput(std::string path, bool fromEnd, InputSink& sink, record::Pipeline& pipeline,
                         BadLines& bad, Report report)
    : path_(std::move(path)), follower_(path_), reader_(path_, false, bad), sink_(sink), pipeline_(pipeline),
      report_(std::move(report))
{
    if (fromEnd) follower_.skipExisting();
}

LiveInput::Poll FollowInput::poll(SteadyMs)
{
    bytes_.clear();
    const LogFollower::Poll polled = follower_.poll(bytes_);
    if (!polled.readable && !waitingReported_) {
        report_(path_ + ": cannot read it (yet); waiting for it");
        waitingReported_ = true;
    } else if (polled.readable) {
        waitingReported_ = false;
    }
    if (polled.restarted) {
        // A start of logging: a line half read from the old log is gone.
        report_(path_ + ": logging started again; reading it from the start");
        reader_.restart();
        sink_.inputBegins();
    }
    reader_.take(bytes_, sink_);
    if (polled.backlogRead) pipeline_.caughtUp();
    Poll poll;
    poll.more = polled.more;
    return poll;
}

void FollowInput::finish()
{
    reader_.leave();
}

} // namespace tarvo::sources
