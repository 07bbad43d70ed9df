#include "sources/replay_input.h"

namespace tarvo::sources {

ReplayInput::ReplayInput(InputSequence& journals, ReplayTimeline& timeline, InputSink& sink, BadLines& bad)
    : journals_(journals), timeline_(timeline), sink_(sink), bad_(bad)
{
}

LiveInput::Poll ReplayInput::poll(SteadyMs now)
{
    Poll poll;
    for (int given = 0; given < recordsPerPoll;) {
        if (queue_.entries.empty()) {
            // The end of a file may give a last record without its LF.
            if (!readAll_ && !journals_.readBlock(queue_, bad_)) readAll_ = true;
            if (queue_.entries.empty() && readAll_) {
                poll.ended = true;
                return poll;
            }
            continue;
        }
        const journal::JournalEntry& entry = queue_.entries.front();
        if (const auto due = timeline_.dueAt(entry.time, now); due && *due > now) {
            poll.due = *due;
            return poll;
        }
        sink_.journalEntry(entry);
        timeline_.given(entry.time);
        queue_.entries.pop_front();
        ++given;
    }
    poll.more = true;
    return poll;
}

} // namespace tarvo::sources
