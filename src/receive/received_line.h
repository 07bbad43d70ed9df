#pragma once

#include <cstddef>
#include <string_view>

namespace tarvo::receive {

// One completed line, lent by the assembler until it takes its next byte.
// `bytes` points at the assembler's buffer: 1 to 256 bytes, the last one LF
// and no other LF; the first is '#' unless the line is the LF alone. Any other
// byte value (CR, NUL, 0x80..0xFF) may occur. bytes[length] is always NUL, so
// the line may also be read as C text, which then ends at an inner NUL.
// Consumers may overwrite the bytes; the log has had them by then.
struct ReceivedLine {
    char* bytes = nullptr;
    std::size_t length = 0;

    std::string_view view() const { return {bytes, length}; }
};

} // namespace tarvo::receive
