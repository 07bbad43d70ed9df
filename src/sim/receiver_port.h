#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tarvo::sim {

// The simulated receiver's end of the serial line: a pseudo-terminal whose
// other end a program opens like a serial port, or an existing device. The
// platform implementations live with tarvo-cli.
class ReceiverPort {
  public:
    virtual ~ReceiverPort() = default;

    // Waits at most `timeout` for bytes to arrive or, with `wantWrite`, for
    // room to write; may return early, for instance on a signal.
    virtual void wait(std::chrono::milliseconds timeout, bool wantWrite) = 0;
    // What has arrived, without waiting; 0 when nothing has.
    virtual std::size_t read(std::span<std::uint8_t> buffer) = 0;
    // Writes what fits without waiting; the number of bytes written.
    virtual std::size_t write(std::string_view bytes) = 0;
    // After the last write: waits until the far end has taken every byte,
    // as long as it keeps taking them, giving up after about `patience`
    // without progress.
    virtual void finish(std::chrono::milliseconds patience) = 0;

    // True once a read or write has failed for good; error() says why.
    virtual bool failed() const = 0;
    virtual std::string error() const = 0;
};

} // namespace tarvo::sim
