#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include "journal/json_lines_output.h"
#include "tests/receive/test_support.h"

namespace tarvo::journal {
namespace {

using test::readFile;
using test::TempPath;
using test::writeFile;

const fanet::Decoded okReply = fanet::ReceiverReply{"FNR", {"OK"}};
const record::Record okRecord{"#FNR OK", 5, okReply};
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

// Standard output in blocks: a failed write ends the output.
TEST(JsonLinesOutput, AFailedBlockWriteIsFinal)
{
    TempPath path("blocks-read-only.jsonl");
    writeFile(path.path(), "");
    FilePtr readOnly(std::fopen(path.string().c_str(), "rb"));
    ASSERT_TRUE(readOnly);
    JsonLinesOutput out(readOnly.get(), JsonLinesOutput::Flush::Blocks);
    out.consume(okRecord);
    EXPECT_FALSE(out.flush());
    EXPECT_TRUE(out.failed());
}

// A journal line that cannot be written is told, kept, and written, in
// order and whole, once the file takes it.
TEST(JsonLinesOutput, AJournalKeepsWhatItCannotWriteYet)
{
    TempPath path("journal-read-only.jsonl");
    writeFile(path.path(), "");
    FilePtr readOnly(std::fopen(path.string().c_str(), "rb"));
    ASSERT_TRUE(readOnly);
    JsonLinesOutput out(readOnly.get(), JsonLinesOutput::Flush::EveryLine);
    std::vector<int> errors;
    out.backlog().setReporter([&](const receive::WriteTrouble& trouble) {
        if (trouble.kind == receive::WriteTrouble::Kind::Failing) errors.push_back(trouble.error);
    });
    out.consume(okRecord);
    out.consume(okRecord);
    EXPECT_FALSE(out.flush());
    EXPECT_FALSE(out.failed()) << "the run goes on";
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0], 0) << "with the reason";
    EXPECT_EQ(out.backlog().keptRecords(), 2u);
}

#ifndef _WIN32
// A file that grows past its size limit (a full disk does the same): the
// line is cut where the write stopped, its rest kept; the next tick after
// the limit is lifted completes it.
TEST(JsonLinesOutput, AJournalLineCutByAFullDiskIsCompletedExactly)
{
    TempPath path("journal-full.jsonl");
    std::string error;
    FilePtr file = openJournal(path.string(), error);
    ASSERT_TRUE(file) << error;
    JsonLinesOutput journal(file.get(), JsonLinesOutput::Flush::EveryLine);
    journal.consume(okRecord);

    const auto previous = std::signal(SIGXFSZ, SIG_IGN); // EFBIG instead of the signal
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = okJson.size() + 10;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    journal.consume(okRecord);
    journal.consume(okRecord);
    journal.tick(0);
    const std::string cut = readFile(path.path());
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(cut, okJson + okJson.substr(0, 10));
    EXPECT_EQ(journal.backlog().keptRecords(), 2u);

    journal.tick(0);
    EXPECT_EQ(readFile(path.path()), okJson + okJson + okJson);
    EXPECT_EQ(journal.backlog().keptRecords(), 0u);
}
#endif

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
