#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <variant>

#include "fanet/record.h"

namespace tarvo::fanet::test {

// "#FNF 1,1,1,0,<type>,<length>,<payload>": a frame line around a payload,
// with the length field counted from the digits.
inline std::string frameLine(unsigned type, std::string_view payloadHex)
{
    char head[64];
    std::snprintf(head, sizeof head, "#FNF 1,1,1,0,%X,%zX,", type, payloadHex.size() / 2);
    return head + std::string(payloadHex);
}

// The decoded frame of `line`; fails the test if the line gives something else.
inline Frame frameOf(std::string_view line)
{
    const Decoded decoded = decodeLine(line);
    if (const auto* error = std::get_if<Error>(&decoded)) {
        ADD_FAILURE() << line << ": " << errorKindName(error->kind) << ": " << error->detail;
        return {};
    }
    const auto* frame = std::get_if<Frame>(&decoded);
    if (frame == nullptr) {
        ADD_FAILURE() << line << ": not a frame";
        return {};
    }
    return *frame;
}

// The body of type T of `line`; a default T (and a failure) otherwise.
template <class T> T bodyOf(std::string_view line)
{
    const Frame frame = frameOf(line);
    if (const auto* body = std::get_if<T>(&frame.body)) return *body;
    ADD_FAILURE() << line << ": body is " << frameName(frame.body);
    return T{};
}

// The error `line` gives; fails the test if it decodes.
inline Error errorOf(std::string_view line)
{
    const Decoded decoded = decodeLine(line);
    if (const auto* error = std::get_if<Error>(&decoded)) return *error;
    ADD_FAILURE() << line << ": decoded without an error";
    return {};
}

} // namespace tarvo::fanet::test
