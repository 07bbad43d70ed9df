#pragma once

#include <cstdint>

#include "receive/byte_source.h"
#include "serial/serial_link.h"

namespace tarvo::cli {

// The serial link as the receive loop's byte source, remembering a failed
// read: the loop takes it like an empty queue and ends its tick, and the
// monitor then knows that the receiver is gone.
class FailureNoticingSource final : public ByteSource {
  public:
    explicit FailureNoticingSource(SerialLink& link) : link_(link) {}

    bool readByte(std::uint8_t& byte) override
    {
        switch (link_.readByteOrFailure(byte)) {
        case SerialLink::ReadResult::Byte:
            return true;
        case SerialLink::ReadResult::NothingWaiting:
            return false;
        case SerialLink::ReadResult::Failed:
            break;
        }
        failed_ = true;
        return false;
    }

    // True once a read failed since the last call; clears the mark.
    bool takeFailure()
    {
        const bool failed = failed_;
        failed_ = false;
        return failed;
    }

  private:
    SerialLink& link_;
    bool failed_ = false;
};

} // namespace tarvo::cli
