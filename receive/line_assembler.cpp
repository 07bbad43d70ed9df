#include "receive/line_assembler.h"

#include <optional>

#include "receive/payload_decoders.h"

namespace tarvo {

void LineAssembler::receiveTick(ByteSource& source, DisplaySink& sink)
{
    std::uint8_t byte = 0;
    while (source.readByte(byte))
        takeByte(byte, sink);
}

void LineAssembler::takeByte(std::uint8_t byte, DisplaySink& sink)
{
    buffer_[writePos_] = static_cast<char>(byte);

    if (byte == '\n') {
        const std::size_t length = std::size_t{writePos_} + 1;
        buffer_[length] = '\0'; // position 256 exists for a full-length line
        const ReceivedLine line{buffer_.data(), length};
        log_.appendLine(line);
        if (observer_ != nullptr) observer_->lineCompleted(line);
        if (sink.takesLines())
            if (std::optional<DisplayLine> shown = decodeFrameLine(line)) sink.addLine(*shown);
        writePos_ = 0;
        return;
    }

    // Between lines only a '#' opens a line; anything else is overwritten by
    // the next byte. 255 wraps to 0: a line that reaches 256 bytes without an
    // LF is abandoned.
    if (buffer_[0] == '#') ++writePos_;
}

} // namespace tarvo
