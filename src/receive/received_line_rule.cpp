#include "receive/received_line_rule.h"

#include "receive/line_assembler.h"

namespace tarvo::receive {

const char* whyNotReceivedLine(std::string_view line)
{
    if (line.empty() || line.front() != '#') return "\"line\" does not begin with '#'";
    if (line.find('\n') != std::string_view::npos) return "\"line\" holds an LF";
    // Given to the receive loop again a line gets its LF back, and a CR
    // before it when it ends in one (one CR before the LF was taken off when
    // it was received), so that it is the very same line once more.
    const std::size_t end = line.back() == '\r' ? 2 : 1;
    if (line.size() + end > LineAssembler::lineCapacity) return "\"line\" is longer than a received line";
    return nullptr;
}

} // namespace tarvo::receive
