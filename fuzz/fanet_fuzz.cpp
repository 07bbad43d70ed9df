// libFuzzer target: fanet::decodeLine on arbitrary lines.
//
// Input layout: byte 0 picks the form. Even: the rest is the line as it is.
// Odd: byte 1 is a frame type and the rest a payload, wrapped into a well
// formed "#FNF" line, so that every payload decoder sees arbitrary bytes.
//
// Besides the sanitizers, every run checks what a record promises: a wrapped
// payload comes back as a frame with exactly its bytes or as a short frame
// keeping them; nothing else.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <variant>

#include "fanet/record.h"

namespace {

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "fanet_fuzz: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tarvo::fanet;
    if (size == 0) return 0;
    if ((data[0] & 1) == 0) {
        const Decoded decoded = decodeLine(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
        if (const auto* frame = std::get_if<Frame>(&decoded))
            check(!frameName(frame->body).empty(), "no name");
        return 0;
    }
    if (size < 2) return 0;
    const std::uint8_t type = data[1];
    const std::size_t length = std::min<std::size_t>(size - 2, 255);
    static constexpr char digits[] = "0123456789ABCDEF";
    char head[32];
    std::snprintf(head, sizeof head, "#FNF 1,1,1,0,%X,%zX,", type, length);
    std::string line = head;
    for (std::size_t i = 0; i < length; ++i) {
        line += digits[data[2 + i] >> 4];
        line += digits[data[2 + i] & 0xF];
    }
    const Decoded decoded = decodeLine(line);
    const Payload* payload = nullptr;
    if (const auto* frame = std::get_if<Frame>(&decoded)) {
        check(frame->type == type, "type changed");
        payload = &frame->payload;
    } else if (const auto* error = std::get_if<Error>(&decoded)) {
        check(error->kind == ErrorKind::Short, "a well formed line gave an error other than short");
        check(error->payload.has_value(), "short frame without its bytes");
        payload = &*error->payload;
    } else {
        check(false, "a frame line gave a receiver reply");
    }
    check(payload->size == length, "payload size changed");
    for (std::size_t i = 0; i < length; ++i)
        check((*payload)[i] == data[2 + i], "payload bytes changed");
    return 0;
}
