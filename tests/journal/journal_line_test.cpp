#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "journal/journal_line.h"
#include "journal/record_json.h"

namespace tarvo::journal {
namespace {

// What the writer writes, the reader reads back: the line byte for byte
// (every value but LF, which ends a line) and the time to the millisecond.
TEST(JournalLine, ReadsBackWhatTheWriterWrote)
{
    std::string line = "#FNF ";
    for (int b = 0; b < 256; ++b)
        if (b != '\n') line += static_cast<char>(b);
    const fanet::Decoded decoded = fanet::decodeLine(line);
    for (const std::optional<record::TimeMs> time :
         {std::optional<record::TimeMs>{}, std::optional<record::TimeMs>{1797177243123},
          std::optional<record::TimeMs>{-310476303211}}) {
        std::string json;
        appendRecordJson(json, {line, time, decoded});
        std::string error;
        const std::optional<JournalEntry> entry = readJournalLine(json, error);
        ASSERT_TRUE(entry) << error;
        EXPECT_EQ(entry->line, line);
        EXPECT_EQ(entry->time, time);
    }
}

TEST(JournalLine, SaysWhyALineIsRefused)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", "not JSON"},
        {"{\"line\":\"#FNR OK\"", "not JSON"},
        {"[\"#FNR OK\"]", "not a JSON object"},
        {"{\"time\":\"2026-12-13T15:54:03.123Z\"}", "no string \"line\""},
        {"{\"line\":42}", "no string \"line\""},
        {"{\"line\":\"#\\u4E2D\"}", "not Windows-1252"},
        {"{\"line\":\"#FNR OK\",\"time\":\"yesterday\"}", "ISO 8601"},
        {"{\"line\":\"#FNR OK\",\"time\":1797177243123}", "ISO 8601"},
    };
    for (const auto& [json, why] : cases) {
        std::string error;
        EXPECT_EQ(readJournalLine(json, error), std::nullopt) << json;
        EXPECT_NE(error.find(why), std::string::npos) << json << " -> " << error;
    }
}

TEST(JournalLine, OtherFieldsAndAMissingTimeAreFine)
{
    std::string error;
    const auto entry = readJournalLine(R"({"frame":"name","line":"#FNR OK","extra":[1,{}]})", error);
    ASSERT_TRUE(entry) << error;
    EXPECT_EQ(entry->line, "#FNR OK");
    EXPECT_EQ(entry->time, std::nullopt);
}

TEST(JournalLine, AJournalIsToldFromALogByItsFirstByteThatIsNotWhiteSpace)
{
    for (const char* text : {"{", "{\"line\"", " \t\r\n{\"line\""})
        EXPECT_TRUE(looksLikeJournal(text)) << text;
    for (const char* text : {"", "  \n", "#FNF 1,1", "junk{", "\xEF\xBB\xBF{", "[{}]"})
        EXPECT_FALSE(looksLikeJournal(text)) << text;
}

} // namespace
} // namespace tarvo::journal
