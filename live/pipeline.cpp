/*
 * Strips line ends from assembled lines, stamps them with the clock's time and decodes those
 * beginning with '#' once. It hands each resulting record to every consumer in order and counts
 * it, while tick passes the clock's time to the same consumers.
 */
#include "live/pipeline.h"

namespace tarvo::live {

std::string_view withoutLineEnd(std::string_view line)
{
    if (!line.empty() && line.back() == '\n') {
        line.remove_suffix(1);
        // A CR is removed only directly before a removed LF, so a line ending in a bare "\r" is
        // left as it is.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    }
    return line;
}

void Pipeline::lineCompleted(const ReceivedLine& line)
{
    dispatch(withoutLineEnd(line.view()), clock_.now());
}

void Pipeline::dispatch(std::string_view line, std::optional<TimeMs> time)
{
    if (line.empty() || line.front() != '#') return;
    const fanet::Decoded decoded = fanet::decodeLine(line);
    // The record borrows both the line and the decoded result, which live only until this call
    // returns.
    const Record record{line, time, decoded};
    ++records_;
    for (RecordConsumer* consumer : consumers_)
        consumer->consume(record);
}

void Pipeline::tick()
{
    const TimeMs now = clock_.now();
    for (RecordConsumer* consumer : consumers_)
        consumer->tick(now);
}

} // namespace tarvo::live
