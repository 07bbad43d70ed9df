// Type 2, name:    [0..] 8-bit text (Windows-1252); a NUL, if present, ends it.
// Type 3, message: [0] subtype (0 normal message) | [1..] 8-bit text, ending at a NUL if present.
//
// The bytes stay as they came: each consumer converts them for its output.
#include "fanet/payload_reader.h"
#include "fanet/payload_readers.h"

namespace tarvo::fanet {

PayloadResult readName(const Payload& payload)
{
    PayloadReader in(payload);
    return Body{Name{in.textToNul()}};
}

PayloadResult readMessage(const Payload& payload)
{
    PayloadReader in(payload);
    if (!in.has(1)) return NeedBytes{1};
    Message m;
    m.subtype = in.u8();
    m.text = in.textToNul();
    return Body{m};
}

} // namespace tarvo::fanet
