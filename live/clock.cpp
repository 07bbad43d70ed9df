/*
 * Gives the system wall-clock time as whole milliseconds since the epoch.
 */
#include "live/clock.h"

#include <chrono>

namespace tarvo::live {

TimeMs SystemClock::now() const
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace tarvo::live
