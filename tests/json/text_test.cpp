// The JSON text every writer shares: strings, numbers, the writer's commas.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>

#include "json/text.h"
#include "json/writer.h"

namespace tarvo::json {
namespace {

std::string asJson(std::string_view text)
{
    std::string out;
    appendString(out, text);
    return out;
}

TEST(JsonText, StringsEscapeQuotesBackslashesAndControlsOnly)
{
    const std::pair<std::string, const char*> cases[] = {
        {"", "\"\""},
        {"plain /text/", "\"plain /text/\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
        {std::string("\0\x01\x0B\x1F", 4), "\"\\u0000\\u0001\\u000B\\u001F\""},
        // DEL, UTF-8 (U+2028 too) and bytes that are not UTF-8 pass as they are.
        {"\x7F\xE2\x80\xA8\xFF\xC2", "\"\x7F\xE2\x80\xA8\xFF\xC2\""},
        {"end\\", "\"end\\\\\""},
    };
    for (const auto& [text, json] : cases) {
        EXPECT_EQ(asJson(text), json) << text;
        EXPECT_EQ(needsNoEscape(text), asJson(text) == "\"" + text + "\"") << text;
    }
}

TEST(JsonText, TerminalControlsAreEscapedAndNothingElse)
{
    const std::pair<std::string, const char*> cases[] = {
        {"{\"a\":\"x\x7Fy\"}", "{\"a\":\"x\\u007Fy\"}"},
        {"\"\xC2\x80\xC2\x9F\xC2\xA0\"", "\"\\u0080\\u009F\xC2\xA0\""},
        {"\"\xE2\x80\xA8\"", "\"\xE2\x80\xA8\""},
    };
    std::string out = "stale";
    for (const auto& [json, escaped] : cases) {
        escapeTerminalControls(json, out);
        EXPECT_EQ(out, escaped) << json;
    }
}

TEST(JsonText, NumbersAreRoundedToSixDecimalsAndWrittenPlainly)
{
    const std::pair<double, const char*> cases[] = {
        {441, "441"},
        {0, "0"},
        {-0.0, "0"},
        {-0.0000004, "0"},
        {196.875, "196.875"},
        {-23 * 0.1, "-2.3"},
        {4397664 / 93206.0, "47.182199"},
        {-4397664 / 93206.0, "-47.182199"},
        {397107 / 46603.0, "8.521061"},
        {100.0 / 15, "6.666667"},
        {179.9999996, "180"},
        {0.000001, "0.000001"},
        {1013.2, "1013.2"},
        {-180, "-180"},
        {1000, "1000"},
        {1002003.04, "1002003.04"},
        {-8999999999.5, "-8999999999.5"},
        {10.01, "10.01"},
        {0.1, "0.1"},
        {12.00005, "12.00005"},
        {123456.000789, "123456.000789"},
        {1e12, "1000000000000"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& [value, text] : cases) {
        char out[numberRoom];
        EXPECT_EQ(std::string(out, formatNumber(value, out)), text) << value;
        std::string appended = "x";
        appendNumber(appended, value);
        EXPECT_EQ(appended, "x" + std::string(text));
    }
}

TEST(JsonWriter, CommasGoBetweenMembersAndValuesAtEveryDepth)
{
    std::string out;
    Writer w(out);
    w.beginObject();
    w.key("a");
    w.beginArray();
    w.endArray();
    w.key("b");
    w.beginArray();
    w.count(1);
    w.beginObject();
    w.endObject();
    w.integer(-2);
    w.endArray();
    w.key("c\"");
    w.beginObject();
    w.key("d");
    w.null();
    w.key("e");
    w.boolean(true);
    w.key("f");
    w.number(1.5);
    w.endObject();
    w.key("g");
    w.raw("{\"x\":1}");
    w.key("h");
    w.string("t\n");
    w.endObject();
    EXPECT_EQ(out, R"({"a":[],"b":[1,{},-2],"c\"":{"d":null,"e":true,"f":1.5},"g":{"x":1},"h":"t\n"})");
}

} // namespace
} // namespace tarvo::json
