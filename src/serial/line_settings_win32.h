#pragma once

#include <windows.h>

namespace tarvo::serial {

// The link's changes to a DCB as read from the port: 115200 8N1, binary, DTR
// and RTS raised, no flow control, zero bytes kept. Every other field and bit
// keeps its value; on the flag word this is AND 0xFFFF8482, OR 0x1011.
void applyLineSettings(DCB& dcb);

// Reads return at once with what has arrived; a whole write takes at most 1 s.
COMMTIMEOUTS linkTimeouts();

} // namespace tarvo::serial
