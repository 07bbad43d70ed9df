#include "sim/send_schedule.h"

namespace tarvo::sim {

double SendSchedule::secondsUntilNext(bool frame, double elapsedSeconds) const
{
    if (rate_ <= 0) return 0;
    // A line starts when the previous ones have had their time on the line.
    if (byBytes_) return static_cast<double>(bytes_) / rate_ - elapsedSeconds;
    if (!frame) return 0;
    return static_cast<double>(frames_) / rate_ - elapsedSeconds;
}

void SendSchedule::sent(bool frame, std::size_t bytes)
{
    if (frame) ++frames_;
    bytes_ += bytes;
}

} // namespace tarvo::sim
