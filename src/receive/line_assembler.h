#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "receive/byte_source.h"
#include "receive/line_observer.h"
#include "receive/log_file.h"
#include "receive/received_line.h"

namespace tarvo::receive {

// Assembles received bytes into lines, synchronising on '#': between lines
// every byte lands at position 0 and only a '#' there opens a line; an LF
// completes it. A line reaching 256 bytes without an LF is abandoned. The
// state survives stops and starts of logging, so a line cut by a stop is
// continued by the bytes after the next start.
class LineAssembler {
  public:
    // The longest line it completes, LF included.
    static constexpr std::size_t lineCapacity = 256;

    explicit LineAssembler(LogFile log = {}) : log_(std::move(log)) {}

    // Takes bytes from `source` until none is waiting, after trying the
    // lines the log kept. Every completed line, before the next byte is
    // read, is appended to the log and then given to each observer in the
    // order they were added.
    void receiveTick(ByteSource& source);

    // One byte of the table above; receiveTick is this in a loop.
    void takeByte(std::uint8_t byte);

    // The same as takeByte for each of `bytes` in turn, a line at a time:
    // for reading files, where the bytes are all there already.
    void takeBytes(std::span<const std::uint8_t> bytes);

    // `observer` sees every line completed from now on, after the log and
    // after the observers added before it, until it is removed. It must
    // outlive its time in the list.
    void addObserver(LineObserver& observer) { observers_.push_back(&observer); }
    void removeObserver(LineObserver& observer);

    // Drops a line begun but not completed: the next input starts between
    // lines, as a new assembler would.
    void abandonLine() { writePos_ = 0; }

    LogFile& log() { return log_; }
    const LogFile& log() const { return log_; }
    std::uint8_t writePos() const { return writePos_; }
    bool lineOpen() const { return writePos_ > 0; }

  private:
    // The line of `length` bytes in the buffer, its LF last, is complete.
    void complete(std::size_t length);

    // 256 bytes of line and one for the NUL after a line of full length.
    std::array<char, lineCapacity + 1> buffer_{};
    std::uint8_t writePos_ = 0; // wraps 255 -> 0, which abandons the line
    LogFile log_;
    std::vector<LineObserver*> observers_;
};

} // namespace tarvo::receive
