/*
 * Tests the XML layer behind the exporters. appendEscaped turns arbitrary bytes into valid element
 * text or attribute values, XmlWriter builds indented documents and hands them out in blocks
 * through a callback, and formatFixed writes fixed-point numbers. The write helper joins the
 * blocks into one string, optionally counting them, and calls finish() after the build so open
 * elements are closed.
 */
#include <gtest/gtest.h>

#include <string>

#include "export/xml_writer.h"

namespace tarvo::xml {
namespace {

struct EscapeCase {
    const char* legend;
    std::string input;
    bool inAttribute;
    std::string expected;
};

TEST(XmlEscape, Table)
{
    // Bytes that are not well-formed UTF-8 are dropped rather than replaced, and so are characters
    // XML 1.0 forbids: controls other than tab, LF and CR, surrogates, U+FFFE and U+FFFF. DEL and
    // C1 controls pass. Inside attributes, tab, LF and CR become numeric references so that
    // attribute value normalization keeps them.
    const EscapeCase cases[] = {
        {"markup characters", "a&b<c>d\"e'f", false, "a&amp;b&lt;c&gt;d&quot;e&apos;f"},
        {"end of a CDATA section", "x]]>y", false, "x]]&gt;y"},
        {"controls XML forbids are left out",
         std::string("a\x01"
                     "b\x08\x0B\x0C\x1F"
                     "c\x7F",
                     9),
         false,
         "ab"
         "c\x7F"},
        {"NUL is left out", std::string("a\0b", 3), false, "ab"},
        {"tab and LF stay in text", "a\tb\nc", false, "a\tb\nc"},
        {"CR kept as a reference", "a\rb", false, "a&#13;b"},
        {"tab, LF, CR as references in an attribute", "a\tb\nc\rd", true, "a&#9;b&#10;c&#13;d"},
        {"non-ASCII passes", "Z\xC3\xBCrich \xE2\x82\xAC \xF0\x9F\xAA\x82", false,
         "Z\xC3\xBCrich \xE2\x82\xAC \xF0\x9F\xAA\x82"},
        {"a Windows-1252 byte is not UTF-8", "Z\xFCrich", false, "Zrich"},
        {"overlong form",
         "a\xC0\xAF"
         "b",
         false, "ab"},
        {"surrogate",
         "a\xED\xA0\x80"
         "b",
         false, "ab"},
        {"U+FFFE and U+FFFF",
         "a\xEF\xBF\xBE\xEF\xBF\xBF"
         "b",
         false, "ab"},
        {"sequence cut at the end", "a\xE2\x82", false, "a"},
        {"C1 controls are allowed", "\xC2\x81", false, "\xC2\x81"},
    };
    for (const EscapeCase& c : cases) {
        std::string out;
        appendEscaped(out, c.input, c.inAttribute);
        EXPECT_EQ(out, c.expected) << c.legend;
    }
}

std::string write(const std::function<void(XmlWriter&)>& build, int* blocks = nullptr)
{
    std::string out;
    XmlWriter xml([&](std::string_view block) {
        out.append(block);
        if (blocks) ++*blocks;
    });
    build(xml);
    xml.finish();
    return out;
}

// Children are indented two spaces per level, and an element with no content closes as "<x/>". An
// attribute value is escaped like text.
TEST(XmlWriter, NestsIndentsAndClosesEmptyElements)
{
    const std::string out = write([](XmlWriter& xml) {
        xml.declaration();
        xml.start("a");
        xml.attribute("k", "v<\"");
        xml.element("b", "t&");
        xml.start("c");
        xml.end();
        xml.start("d");
        xml.start("e");
        // finish() closes d and a too
    });
    EXPECT_EQ(out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<a k=\"v&lt;&quot;\">\n"
                   "  <b>t&amp;</b>\n"
                   "  <c/>\n"
                   "  <d>\n"
                   "    <e/>\n"
                   "  </d>\n"
                   "</a>\n");
}

// 20000 items do not fit one block, so the callback runs more than once. The document starts
// directly with "<list>" because no declaration was requested.
TEST(XmlWriter, LargeDocumentsGoOutInBlocks)
{
    int blocks = 0;
    const std::string out = write(
        [](XmlWriter& xml) {
            xml.start("list");
            for (int i = 0; i < 20000; ++i)
                xml.element("item", std::to_string(i));
        },
        &blocks);
    EXPECT_GT(blocks, 1);
    EXPECT_NE(out.find("  <item>19999</item>\n</list>\n"), std::string::npos);
    EXPECT_EQ(out.rfind("<list>", 0), 0u);
}

// A value that rounds to zero loses its minus sign, unlike display::formatFixed, which keeps it.
// NaN is written as a bare "0".
TEST(XmlWriter, FormatFixed)
{
    EXPECT_EQ(formatFixed(47.1821986, 7), "47.1821986");
    EXPECT_EQ(formatFixed(-0.00000001, 7), "0.0000000");
    EXPECT_EQ(formatFixed(-3.5, 1), "-3.5");
    EXPECT_EQ(formatFixed(1e20, 0), "100000000000000000000");
    EXPECT_EQ(formatFixed(std::numeric_limits<double>::quiet_NaN(), 2), "0");
}

} // namespace
} // namespace tarvo::xml
