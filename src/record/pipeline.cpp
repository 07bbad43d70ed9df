#include "record/pipeline.h"

namespace tarvo::record {

std::string_view withoutLineEnd(std::string_view line)
{
    if (!line.empty() && line.back() == '\n') {
        line.remove_suffix(1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    }
    return line;
}

void Pipeline::lineCompleted(const receive::ReceivedLine& line)
{
    // One time for the log and the record: both switch days at the same line.
    const TimeMs now = clock_.now();
    ++lines_;
    if (lineLog_ != nullptr) lineLog_->append(line, now);
    deliver(withoutLineEnd(line.view()), now);
}

void Pipeline::dispatch(std::string_view line, std::optional<TimeMs> time)
{
    ++lines_;
    deliver(line, time);
}

void Pipeline::deliver(std::string_view line, std::optional<TimeMs> time)
{
    if (line.empty() || line.front() != '#') return;
    const fanet::Decoded decoded = fanet::decodeLine(line);
    deliver(Record{line, time, decoded});
}

void Pipeline::deliver(const Record& record)
{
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

void Pipeline::caughtUp()
{
    for (RecordConsumer* consumer : consumers_)
        consumer->caughtUp();
}

} // namespace tarvo::record
