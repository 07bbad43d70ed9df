#include "receive/line_assembler.h"

#include <algorithm>
#include <cstring>

namespace tarvo::receive {

void LineAssembler::receiveTick(ByteSource& source)
{
    // Lines the log could not take yet go first, even when nothing arrives.
    if (log_.backlog().keptRecords() > 0) log_.retryKept();
    std::uint8_t byte = 0;
    while (source.readByte(byte))
        takeByte(byte);
}

void LineAssembler::takeByte(std::uint8_t byte)
{
    buffer_[writePos_] = static_cast<char>(byte);

    if (byte == '\n') {
        complete(std::size_t{writePos_} + 1);
        return;
    }

    // Between lines only a '#' opens a line; anything else is overwritten by
    // the next byte. 255 wraps to 0: a line that reaches 256 bytes without an
    // LF is abandoned.
    if (buffer_[0] == '#') ++writePos_;
}

void LineAssembler::takeBytes(std::span<const std::uint8_t> bytes)
{
    const std::uint8_t* p = bytes.data();
    const std::uint8_t* const end = p + bytes.size();
    while (p != end) {
        if (writePos_ == 0) {
            // Between lines: only a '#' or an LF matters.
            while (p != end && *p != '#' && *p != '\n')
                ++p;
            if (p == end) {
                buffer_[0] = static_cast<char>(end[-1]); // as takeByte leaves it
                return;
            }
            buffer_[0] = static_cast<char>(*p);
            if (*p++ == '\n')
                complete(1);
            else
                writePos_ = 1;
            continue;
        }
        // In a line: up to its LF, or to where 256 bytes abandon it.
        const std::size_t room = lineCapacity - writePos_;
        const auto waiting = static_cast<std::size_t>(end - p);
        const std::size_t span = waiting < room ? waiting : room;
        const auto* lf = static_cast<const std::uint8_t*>(std::memchr(p, '\n', span));
        const std::size_t taken = lf != nullptr ? static_cast<std::size_t>(lf - p) + 1 : span;
        std::memcpy(buffer_.data() + writePos_, p, taken);
        p += taken;
        if (lf != nullptr)
            complete(writePos_ + taken);
        else if (taken == room)
            writePos_ = 0; // abandoned
        else
            writePos_ = static_cast<std::uint8_t>(writePos_ + taken);
    }
}

void LineAssembler::complete(std::size_t length)
{
    buffer_[length] = '\0'; // position 256 exists for a full-length line
    const ReceivedLine line{buffer_.data(), length};
    log_.appendLine(line);
    for (LineObserver* observer : observers_)
        observer->lineCompleted(line);
    writePos_ = 0;
}

void LineAssembler::removeObserver(LineObserver& observer)
{
    observers_.erase(std::remove(observers_.begin(), observers_.end(), &observer), observers_.end());
}

} // namespace tarvo::receive
