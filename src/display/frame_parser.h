#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "receive/received_line.h"

namespace tarvo::display {

// The header of one "#FNF " frame line.
struct FrameHeader {
    std::array<char, 5> manufacturer{}; // first 4 characters of field 1, NUL-terminated
    std::array<char, 5> deviceId{};     // first 4 characters of field 2, NUL-terminated
    std::uint8_t frameType = 0;
    std::uint8_t payloadLength = 0;
    // The rest of the line after the sixth separator, its final LF included;
    // refers into the parsed line.
    std::string_view payloadText;
};

// Reads at most `maxDigits` characters of `text`, stopping early at a NUL or at
// the end of the view. 0-9, a-f and A-F are their digit values; any other
// character counts with its own 8-bit code, OR-ed over the previous digit
// (so "1G" gives 0x10 | 0x47 = 0x57). The value is kept modulo 2^32.
std::uint32_t hexValue(std::string_view text, std::uint8_t maxDigits);

// A 24-bit little-endian two's complement number from the six characters at
// the start of `text` (missing characters read as 0), -8388608..8388607.
std::int32_t position24(std::string_view text);

// Splits a frame line. Nothing unless the line begins with "#FNF " and has six
// separators (comma or the final LF). Never reads past the line.
std::optional<FrameHeader> parseFrameHeader(const receive::ReceivedLine& line);

// Payload byte k: hexValue over payloadText from character 2k, at most two
// digits; 0 when character 2k lies beyond the payload text.
std::uint32_t payloadByte(const FrameHeader& header, std::size_t k);

} // namespace tarvo::display
