#include "mqtt/merge_input.h"

#include <algorithm>

namespace tarvo::mqtt {

namespace {

// Messages taken in one poll at most, so that a burst (a station's queue
// emptied after the broker was back) leaves room for the ticks.
constexpr int maxPerPoll = 2000;

} // namespace

MergeInput::MergeInput(Subscriber& subscriber, MergeFeed& feed, const record::Clock& clock, Deliver deliver,
                       Statuses statuses)
    : subscriber_(subscriber), feed_(feed), clock_(clock), deliver_(std::move(deliver)),
      statuses_(std::move(statuses))
{
}

void MergeInput::reportStatuses()
{
    if (feed_.statusVersion() != statusVersion_) {
        statusVersion_ = feed_.statusVersion();
        statuses_(feed_.statuses());
    }
}

sources::LiveInput::Poll MergeInput::poll(sources::SteadyMs now)
{
    Poll result;
    int taken = 0;
    for (; taken < maxPerPoll; ++taken) {
        auto message = subscriber_.tryPop();
        if (!message) break;
        feed_.take(*message);
    }
    result.more = taken == maxPerPoll;
    const record::TimeMs wall = clock_.now();
    feed_.takeDue(wall, deliver_);
    reportStatuses();
    if (const auto due = feed_.nextDue()) result.due = now + std::max<record::TimeMs>(0, *due - wall);
    return result;
}

void MergeInput::finish()
{
    while (auto message = subscriber_.tryPop())
        feed_.take(*message);
    feed_.flush(deliver_);
    reportStatuses();
}

} // namespace tarvo::mqtt
