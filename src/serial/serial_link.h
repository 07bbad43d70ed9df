#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "receive/byte_source.h"
#include "serial/open_failure.h"

namespace tarvo::serial {

// "#DGP 1", then LF before CR: switches the receiver's radio output on.
inline constexpr std::array<std::uint8_t, 8> enableCommand{'#', 'D', 'G', 'P', ' ', '1', '\n', '\r'};

// The names of the serial ports that open, in ascending order. On Windows
// "COM1".."COM32"; on POSIX the serial device paths, in natural order.
// Leaves every port closed.
std::vector<std::string> probePorts();

// The one serial port the program may hold open: 115200 bits per second,
// 8 data bits, no parity, one stop bit, no flow control, DTR and RTS raised,
// reads that never wait. One implementation per platform.
class SerialLink final : public receive::ByteSource {
  public:
    SerialLink() = default;
    ~SerialLink() override;
    SerialLink(const SerialLink&) = delete;
    SerialLink& operator=(const SerialLink&) = delete;

    // Opens and configures `portName`. On failure tells `reporter` why (one of
    // the OpenFailure texts) and returns false, holding no port. Call only
    // while no port is open.
    bool open(const std::string& portName, OpenFailureReporter& reporter);
    bool isOpen() const;
    // Closes the open port; afterwards the same port can be opened again.
    void close();

    // Writes the 8 bytes of enableCommand; the result is not examined.
    void sendEnableCommand();
    // Writes a command line for the module (tarvo-cli's own, ending in LF
    // alone), waiting at most about a second for room. False when not all of
    // it could be written.
    bool writeCommand(std::string_view line);

    // One byte without waiting: true with the byte, false when none is
    // waiting or the read failed.
    bool readByte(std::uint8_t& byte) override;

    // The same read, telling a failed read (device gone) from an empty one,
    // for callers that want to notice an unplugged receiver.
    enum class ReadResult { Byte, NothingWaiting, Failed };
    ReadResult readByteOrFailure(std::uint8_t& byte);

  private:
    // HANDLE on Windows, file descriptor on POSIX; -1 (INVALID_HANDLE_VALUE) for none.
    std::intptr_t handle_ = -1;
    // POSIX: how the open port was named, and the name of a pseudo-terminal
    // that has hung up, which is not opened again (serial_link_posix.cpp).
    std::string name_;
    std::string goneName_;
};

} // namespace tarvo::serial
