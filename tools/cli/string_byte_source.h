/*
 * Gives a string's bytes to a byte-source reader one at a time, then reports nothing more.
 */
#pragma once

#include <cstdint>
#include <string_view>

#include "receive/byte_source.h"

namespace tarvo::cli {

// The bytes of a string, once.
class StringByteSource final : public ByteSource {
  public:
    explicit StringByteSource(std::string_view bytes) : bytes_(bytes) {}
    bool readByte(std::uint8_t& byte) override
    {
        if (pos_ == bytes_.size()) return false;
        byte = static_cast<std::uint8_t>(bytes_[pos_++]);
        return true;
    }

  private:
    // A view, not a copy, so the string must outlive the source.
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

} // namespace tarvo::cli
