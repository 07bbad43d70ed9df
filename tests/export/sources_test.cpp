/*
 * Tests three input helpers. LogFollower polls a file on disk for appended bytes, turns CR LF into
 * LF and starts over when the file is emptied, deleted or created again. ReplayTimeline maps
 * journal times to local times at a chosen speed. StreamInput reads lines from a stdio stream
 * after a peek. The follower tests write the file between polls by opening, writing and closing
 * it, so each poll sees only what the file holds at that moment.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "sources/log_follower.h"
#include "sources/replay_timeline.h"
#include "sources/stream_input.h"

namespace tarvo::sources {
namespace {

namespace fs = std::filesystem;

// Each test gets its own file in the temp directory, named after the test and removed before and
// after, so leftovers from an earlier run are never read as content.
class LogFollowerTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = fs::temp_directory_path() / (std::string("tarvo-follow-") + info->name() + ".log");
        fs::remove(path_);
    }
    void TearDown() override { fs::remove(path_); }

    // As Tarvo writes its log: open, write, close.
    void append(const std::string& bytes, bool truncate = false)
    {
        // Truncating empties the file first, which the follower has to notice as a restart rather
        // than as more bytes.
        std::ofstream file(path_, std::ios::binary | (truncate ? std::ios::trunc : std::ios::app));
        file << bytes;
    }
    // Returns the bytes directly and copies the Poll flags out only when a caller asks for them.
    std::string poll(LogFollower& follower, LogFollower::Poll* result = nullptr)
    {
        std::string bytes;
        const auto r = follower.poll(bytes);
        if (result) *result = r;
        return bytes;
    }

    fs::path path_;
};

TEST_F(LogFollowerTest, GivesWhatWasAppendedWithLineEndsUndone)
{
    LogFollower follower(path_.string());
    LogFollower::Poll r;
    // A missing file gives no bytes and readable false rather than an error, and later polls keep
    // looking for it.
    EXPECT_EQ(poll(follower, &r), "");
    EXPECT_FALSE(r.readable); // not there yet: waited for

    append("#A 1\r\n#B");
    EXPECT_EQ(poll(follower, &r), "#A 1\n#B");
    EXPECT_TRUE(r.readable);
    EXPECT_FALSE(r.restarted);
    EXPECT_EQ(poll(follower), "");

    // A CR LF split between two polls is still one line end; a CR without
    // LF, and one of two CRs before an LF, stay.
    append(" 2\r");
    // The trailing CR is held back until a later poll shows whether an LF follows. The next poll
    // then starts with that LF as a single line end.
    EXPECT_EQ(poll(follower), " 2");
    append("\n#C\r3\r\r\n");
    EXPECT_EQ(poll(follower), "\n#C\r3\r\n");
}

TEST_F(LogFollowerTest, StartsAgainWhenLoggingStartsAgain)
{
    LogFollower follower(path_.string());
    append("#OLD LINE ONE\r\n#OLD LINE TWO\r\n#OLD PART");
    EXPECT_EQ(poll(follower), "#OLD LINE ONE\n#OLD LINE TWO\n#OLD PART");

    LogFollower::Poll r;
    append("#NEW\r\n", true); // emptied and shorter than before
    EXPECT_EQ(poll(follower, &r), "#NEW\n");
    EXPECT_TRUE(r.restarted);

    // Emptied and grown past where it was read to, between two polls.
    append("#NEWER LINE THAT IS LONGER THAN THE FIRST\r\n", true);
    // The file has grown past the old read position, so its size alone would not show the restart;
    // restarted is still reported.
    EXPECT_EQ(poll(follower, &r), "#NEWER LINE THAT IS LONGER THAN THE FIRST\n");
    EXPECT_TRUE(r.restarted);
    append("#NEXT\r\n");
    EXPECT_EQ(poll(follower, &r), "#NEXT\n");
    // Plain appends after a restart report restarted false again.
    EXPECT_FALSE(r.restarted);

    // Deleted, then created again by the next line.
    fs::remove(path_);
    // A deleted file reads as not readable. When the file comes back, that counts as a restart and
    // reading starts from its first byte.
    EXPECT_EQ(poll(follower, &r), "");
    EXPECT_FALSE(r.readable);
    append("#AGAIN\r\n");
    EXPECT_EQ(poll(follower, &r), "#AGAIN\n");
    EXPECT_TRUE(r.restarted);
}

TEST_F(LogFollowerTest, SkipExistingStartsAtTheEnd)
{
    append("#OLD\r\n");
    LogFollower follower(path_.string());
    // skipExisting moves the read position to the current end, so bytes written before it are
    // never returned.
    follower.skipExisting();
    EXPECT_EQ(poll(follower), "");
    append("#NEW\r\n");
    EXPECT_EQ(poll(follower), "#NEW\n");
}

TEST(ReplayTimeline, PlaysJournalTimeAtItsSpeed)
{
    ReplayTimeline twice(2);
    EXPECT_EQ(twice.journalNow(0), std::nullopt);
    EXPECT_EQ(twice.dueAt(10000, 500), 500); // the first record: at once
    twice.given(10000);
    // The timeline is anchored at journal 10000 and local 500. At speed 2, journal 14000 lies 4000
    // ms on, so it is due 2000 ms later, at 2500. journalNow(1500) maps back to 10000 + 1000 × 2 =
    // 12000. A record without a time, or one older than the last given, is due at once (nullopt).
    EXPECT_EQ(twice.dueAt(14000, 600), 2500); // 4 s of journal in 2 s
    EXPECT_EQ(twice.dueAt(std::nullopt, 600), std::nullopt);
    twice.given(14000);
    EXPECT_EQ(twice.dueAt(12000, 2600), std::nullopt); // older than one given: at once
    EXPECT_EQ(twice.journalNow(1500), 12000);

    // Speed 0 never waits: dueAt gives nullopt, and journalNow reports the last journal time
    // given.
    ReplayTimeline fast(0);
    EXPECT_EQ(fast.dueAt(10000, 0), std::nullopt);
    fast.given(10000);
    fast.given(90000);
    EXPECT_EQ(fast.journalNow(5), 90000);
}

TEST(StreamInput, LinesAndBytesAfterPeek)
{
    const fs::path path = fs::temp_directory_path() / "tarvo-stream-input.txt";
    {
        std::ofstream file(path, std::ios::binary);
        file << "{\"a\":1}\r\n\n" << std::string(100, 'x') << "\nlast";
    }
    std::FILE* file = std::fopen(path.string().c_str(), "rb");
    ASSERT_NE(file, nullptr);
    StreamInput input(file);
    EXPECT_EQ(input.peek().substr(0, 2), "{\"");
    std::string line;
    bool cut = false;
    ASSERT_TRUE(input.nextLine(line, cut));
    EXPECT_EQ(line, "{\"a\":1}");
    ASSERT_TRUE(input.nextLine(line, cut));
    EXPECT_EQ(line, "");
    // A limit of 10 returns the first ten x's and sets cut. The rest of that line is dropped, so
    // the next call returns "last" and resets cut.
    ASSERT_TRUE(input.nextLine(line, cut, 10));
    EXPECT_TRUE(cut);
    EXPECT_EQ(line, std::string(10, 'x'));
    ASSERT_TRUE(input.nextLine(line, cut));
    EXPECT_FALSE(cut);
    EXPECT_EQ(line, "last");
    // End of input makes nextLine return false, while failed() stays false because no read error
    // happened.
    EXPECT_FALSE(input.nextLine(line, cut));
    EXPECT_FALSE(input.failed());
    std::fclose(file);
    fs::remove(path);
}

} // namespace
} // namespace tarvo::sources
