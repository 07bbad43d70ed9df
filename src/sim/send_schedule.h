#pragma once

#include <cstddef>
#include <cstdint>

namespace tarvo::sim {

// When the simulated receiver may send its next line: either a number of
// frame lines a second (other lines go along with the next frame), or, at
// full rate, as many bytes as a 115200 bit/s line carries (11,520 a second,
// ten bits per byte), paced by bytes.
class SendSchedule {
  public:
    static constexpr double fullRateBytesPerSecond = 11520.0;

    static SendSchedule framesPerSecond(double rate) { return SendSchedule(rate, false); }
    static SendSchedule fullRate() { return SendSchedule(fullRateBytesPerSecond, true); }

    // Seconds from the start of the traffic until a line may be sent, given
    // what has been sent so far; 0 or less means now.
    double secondsUntilNext(bool frame, double elapsedSeconds) const;

    void sent(bool frame, std::size_t bytes);

  private:
    SendSchedule(double rate, bool byBytes) : rate_(rate), byBytes_(byBytes) {}

    double rate_;
    bool byBytes_;
    std::uint64_t frames_ = 0;
    std::uint64_t bytes_ = 0;
};

} // namespace tarvo::sim
