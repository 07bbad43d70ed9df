#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

namespace tarvo::test {

// Every byte 0x00-0xFF at every position of texts of 1 to 40 bytes, the
// other bytes a filler: once plain ASCII, once a byte that becomes two in
// UTF-8, so that the byte falls at every offset of the output as well.
// A writer that looks at its text in blocks (RapidJSON's 16-byte scan let
// 0x1A-0x1F through that way) meets every byte in every lane of a block.
// `check(group)` is called with each group of 256 texts that differ only in
// the byte at one position, the byte's value being the index.
template <typename F> void forEachRadioTextGroup(F&& check)
{
    std::array<std::string, 256> group;
    for (const char filler : {'a', '\xE9'}) {
        for (std::size_t length = 1; length <= 40; ++length) {
            for (std::size_t at = 0; at < length; ++at) {
                for (std::size_t byte = 0; byte < group.size(); ++byte) {
                    group[byte].assign(length, filler);
                    group[byte][at] = static_cast<char>(byte);
                }
                check(std::as_const(group));
            }
        }
    }
}
// The same one text at a time.
template <typename F> void forEachRadioText(F&& check)
{
    forEachRadioTextGroup([&](const std::array<std::string, 256>& group) {
        for (const std::string& text : group)
            check(text);
    });
}
inline constexpr std::size_t kRadioTexts = 2 * 820 * 256;

// Reads JSON strictly, with RapidJSON's reader checking the UTF-8 too, and
// hands each string value to `take(key, owner, value)`: the member's name
// (empty in an array) and the last "address", "from" or "src" read before
// it, which says whose the value is. False when the JSON is not valid.
template <typename Take> bool readStrings(std::string_view json, Take&& take)
{
    struct Handler : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Handler> {
        Take& take;
        std::string key;
        std::string owner;
        explicit Handler(Take& t) : take(t) {}
        bool Key(const char* s, rapidjson::SizeType n, bool)
        {
            key.assign(s, n);
            return true;
        }
        bool String(const char* s, rapidjson::SizeType n, bool)
        {
            const std::string_view value(s, n);
            if (key == "address" || key == "from" || key == "src") owner.assign(value);
            take(std::string_view(key), std::string_view(owner), value);
            key.clear();
            return true;
        }
        bool Default()
        {
            key.clear();
            return true;
        }
    };
    Handler handler(take);
    rapidjson::MemoryStream bytes(json.data(), json.size());
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> in(bytes);
    rapidjson::Reader reader;
    return !reader.Parse<rapidjson::kParseValidateEncodingFlag>(in, handler).IsError();
}

// `text` as hex, for a failure message.
inline std::string hexOf(const std::string& text)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (const char c : text) {
        hex += digits[static_cast<unsigned char>(c) >> 4];
        hex += digits[static_cast<unsigned char>(c) & 0xF];
    }
    return hex;
}

} // namespace tarvo::test
