// Addresses written "MM:DDDD", and radio text between Windows-1252 and UTF-8.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fanet/record.h"
#include "fanet/text.h"

namespace tarvo::fanet {
namespace {

// The manufacturer takes two upper-case hex digits and the device four, both zero-padded.
TEST(FanetAddress, FormatPadsAndUsesUpperCase)
{
    EXPECT_EQ(formatAddress({0x00, 0x0000}), "00:0000");
    EXPECT_EQ(formatAddress({0x01, 0x02B5}), "01:02B5");
    EXPECT_EQ(formatAddress({0xFF, 0xFFFF}), "FF:FFFF");
    EXPECT_EQ(formatAddress({0xab, 0xcdef}), "AB:CDEF");
}

// Accepted: one or two hex digits, a colon, then one to four hex digits in either case. A longer
// field, an empty side, a non-hex character, a second colon, a leading space or a minus sign each
// give nullopt.
TEST(FanetAddress, ParseTakesEitherCaseAndRefusesTheRest)
{
    const std::vector<std::pair<std::string, std::optional<Address>>> cases{
        {"11:1FE3", Address{0x11, 0x1FE3}},
        {"11:1fe3", Address{0x11, 0x1FE3}},
        {"1:1", Address{0x01, 0x0001}},
        {"FF:FFFF", Address{0xFF, 0xFFFF}},
        {"", std::nullopt},
        {"11", std::nullopt},
        {"111:1", std::nullopt},
        {"11:12345", std::nullopt},
        {":1", std::nullopt},
        {"11:", std::nullopt},
        {"1G:1", std::nullopt},
        {"11:1FE3:", std::nullopt},
        {" 11:1FE3", std::nullopt},
        {"-1:1", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(parseAddress(text), expected) << text;
}

TEST(FanetAddress, FormatThenParseGivesTheAddressBack)
{
    for (const Address a :
         {Address{0, 0}, Address{0x20, 0x0C9E}, Address{0xFC, 0x1A2B}, Address{0xFF, 0xFFFF}})
        EXPECT_EQ(parseAddress(formatAddress(a)), a);
}

// All 256 bytes survive the round trip, both as one string and one at a time. That includes bytes
// Windows-1252 leaves undefined, such as 0x81, which are kept as C1 controls.
TEST(FanetText, EveryByteRoundTrips)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    const std::string utf8 = windows1252ToUtf8(all);
    EXPECT_EQ(utf8ToWindows1252(utf8), all);
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        EXPECT_EQ(utf8ToWindows1252(windows1252ToUtf8(one)), one) << b;
    }
}

// 0x80 to 0x9F map to their Windows-1252 characters, such as € for 0x80 and Ÿ for 0x9F. 0xA0 and
// above map to the same code point.
TEST(FanetText, KnownCodePoints)
{
    EXPECT_EQ(windows1252ToUtf8("\x80"), "\u20AC");
    EXPECT_EQ(windows1252ToUtf8("\x81"), "\u0081"); // undefined in Windows-1252: kept as C1
    EXPECT_EQ(windows1252ToUtf8("\x9F"), "\u0178");
    EXPECT_EQ(windows1252ToUtf8("\xA0"), "\u00A0");
    EXPECT_EQ(windows1252ToUtf8("Z\xFCrich"), "Zürich");
    EXPECT_EQ(utf8ToWindows1252("€ Süd"), "\x80 S\xFC"
                                          "d");
}

// Malformed UTF-8 (cut short, a stray or missing continuation, an overlong form, a surrogate) and
// any character without a Windows-1252 byte all make the whole conversion nullopt.
TEST(FanetText, InvalidUtf8IsRefused)
{
    const std::vector<std::string> cases{
        "\xC3",             // cut short
        "a\xE2\x82",        // cut short
        "\xC3\x28",         // not a continuation byte
        "\x80",             // continuation byte alone
        "\xC0\xAF",         // overlong
        "\xE0\x80\xAF",     // overlong
        "\xED\xA0\x80",     // surrogate
        "\xF0\x9F\x98\x80", // no Windows-1252 byte for it
        "\u0100",           // no Windows-1252 byte for it
        "\xFF",
    };
    for (const std::string& text : cases)
        EXPECT_EQ(utf8ToWindows1252(text), std::nullopt) << testing::PrintToString(text);
}

} // namespace
} // namespace tarvo::fanet
