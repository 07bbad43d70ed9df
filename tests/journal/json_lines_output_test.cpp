#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "journal/json_lines_output.h"
#include "tests/receive/test_support.h"

namespace tarvo::journal {
namespace {

using test::readFile;
using test::TempPath;
using test::writeFile;

const fanet::Decoded okReply = fanet::ReceiverReply{"FNR", {"OK"}};
const live::Record okRecord{"#FNR OK", 5, okReply};
const std::string okJson =
    R"({"time":"1970-01-01T00:00:00.005Z","line":"#FNR OK","receiver":"FNR","fields":["OK"]})"
    "\n";

TEST(JsonLinesOutput, AJournalHasEveryLineWholeAsSoonAsItIsGiven)
{
    TempPath path("journal-every-line.jsonl");
    std::string error;
    FilePtr file = openJournal(path.string(), error);
    ASSERT_TRUE(file) << error;
    JsonLinesOutput journal(file.get(), JsonLinesOutput::Flush::EveryLine);
    journal.consume(okRecord);
    EXPECT_EQ(readFile(path.path()), okJson);
    journal.consume(okRecord);
    EXPECT_EQ(readFile(path.path()), okJson + okJson);
    EXPECT_EQ(journal.lines(), 2u);
    EXPECT_FALSE(journal.failed());
}

TEST(JsonLinesOutput, BlocksAreWrittenOnTickAndFlush)
{
    TempPath path("journal-blocks.jsonl");
    FilePtr file(std::fopen(path.string().c_str(), "wb"));
    ASSERT_TRUE(file);
    {
        JsonLinesOutput out(file.get(), JsonLinesOutput::Flush::Blocks);
        out.consume(okRecord);
        EXPECT_EQ(readFile(path.path()), "") << "gathered, not written line by line";
        out.tick(0);
        EXPECT_EQ(readFile(path.path()), okJson);
        out.consume(okRecord);
    }
    EXPECT_EQ(readFile(path.path()), okJson + okJson) << "the destructor flushes";
}

TEST(JsonLinesOutput, AFailedWriteIsReported)
{
    TempPath path("journal-read-only.jsonl");
    writeFile(path.path(), "");
    FilePtr readOnly(std::fopen(path.string().c_str(), "rb"));
    ASSERT_TRUE(readOnly);
    JsonLinesOutput out(readOnly.get(), JsonLinesOutput::Flush::EveryLine);
    out.consume(okRecord);
    EXPECT_TRUE(out.failed());
    EXPECT_FALSE(out.flush());
}

TEST(OpenJournal, AppendsAcrossRunsAndStartsAfterALineCutShort)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, // new file
        {"{\"line\":\"#A\"}\n", "{\"line\":\"#A\"}\n"},
        {"{\"line\":\"#A\"}\n{\"li", "{\"line\":\"#A\"}\n{\"li\n"}, // cut short
    };
    for (const auto& [before, kept] : cases) {
        TempPath path("journal-append.jsonl");
        if (!before.empty()) writeFile(path.path(), before);
        for (int run = 1; run <= 2; ++run) {
            std::string error;
            FilePtr file = openJournal(path.string(), error);
            ASSERT_TRUE(file) << error;
            JsonLinesOutput journal(file.get(), JsonLinesOutput::Flush::EveryLine);
            journal.consume(okRecord);
        }
        EXPECT_EQ(readFile(path.path()), kept + okJson + okJson) << before;
    }
}

TEST(OpenJournal, SaysWhichFileCannotBeOpened)
{
    TempPath dir("journal-no-dir");
    const std::string path = (dir.path() / "missing" / "j.jsonl").string();
    std::string error;
    EXPECT_FALSE(openJournal(path, error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
}

} // namespace
} // namespace tarvo::journal
