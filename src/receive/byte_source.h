#pragma once

#include <cstdint>

namespace tarvo::receive {

// Where the receive loop takes its bytes from.
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    // Takes one byte without waiting. True with `byte` filled in when a byte
    // was taken; false when none is waiting or the read failed (the receive
    // loop treats both alike and simply ends its tick).
    virtual bool readByte(std::uint8_t& byte) = 0;
};

} // namespace tarvo::receive
