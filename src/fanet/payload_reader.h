#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "fanet/record.h"

namespace tarvo::fanet {

// A cursor over one frame's payload. Decoders check `has(n)` before they read
// a field; every read is bounds-checked as well and gives 0 past the end, so
// no input can make a decoder read outside the payload.
class PayloadReader {
  public:
    explicit PayloadReader(const Payload& payload) : data_(payload.data()), size_(payload.size) {}

    std::size_t offset() const { return pos_; }
    std::size_t remaining() const { return size_ - pos_; }
    bool has(std::size_t bytes) const { return bytes <= remaining(); }

    std::uint8_t u8() { return pos_ < size_ ? data_[pos_++] : std::uint8_t{0}; }
    std::int8_t s8() { return static_cast<std::int8_t>(u8()); }
    std::uint16_t u16()
    {
        const std::uint8_t low = u8();
        return static_cast<std::uint16_t>(low | u8() << 8);
    }
    std::uint32_t u24()
    {
        const std::uint32_t low = u16();
        return low | static_cast<std::uint32_t>(u8()) << 16;
    }
    // 24-bit two's complement.
    std::int32_t s24()
    {
        const std::uint32_t raw = u24();
        return static_cast<std::int32_t>(raw) - ((raw & 0x800000u) != 0 ? 0x1000000 : 0);
    }

    // The rest of the payload as 8-bit text, ending before the first NUL.
    std::string textToNul()
    {
        std::string text;
        while (pos_ < size_ && data_[pos_] != 0)
            text += static_cast<char>(data_[pos_++]);
        pos_ = size_;
        return text;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

} // namespace tarvo::fanet
