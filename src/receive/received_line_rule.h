#pragma once

#include <string_view>

namespace tarvo::receive {

// The one rule for a line that comes back from outside (a journal read
// again, a station's record from the broker): could the receive loop have
// completed it? It begins with '#', holds no LF, and with its line end is
// no longer than the LineAssembler keeps. Any other byte, a NUL or a CR
// among them, comes from real receivers (noise on the serial line) and is
// kept as received. A line that passes is written to a journal that its
// reader takes back.
//
// nullptr when it could; otherwise why not, for a message.
const char* whyNotReceivedLine(std::string_view line);

} // namespace tarvo::receive
