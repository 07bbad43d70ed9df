#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "os/utf8_path.h"
#include "record/pipeline.h"
#include "sources/block_reader.h"
#include "sources/follow_input.h"
#include "sources/input_files.h"
#include "sources/input_reader.h"
#include "sources/live_loop.h"
#include "sources/log_follower.h"
#include "sources/received_lines.h"
#include "sources/replay_input.h"
#include "sources/replay_timeline.h"
#include "tests/utc/manual_clock.h"
#include "utc/iso_time.h"

namespace tarvo::sources {
namespace {

namespace fs = std::filesystem;

// A folder of its own for each test, removed afterwards.
class FilesTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() /
               (std::string("tarvo-sources-") + info->test_suite_name() + "-" + info->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    // As Tarvo writes its log: open, write, close.
    void write(const std::string& name, const std::string& bytes, bool append = false) const
    {
        std::ofstream file(dir_ / name, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
        file << bytes;
    }

    fs::path dir_;
};

// What an input gave, in order: "B:" bytes, "J:" journal line @ time, "|" a new input.
class Recorder final : public InputSink {
  public:
    void inputBegins() override { items.push_back("|"); }
    void receivedBytes(std::string_view bytes) override
    {
        if (!items.empty() && items.back().starts_with("B:"))
            items.back() += bytes; // pieces of one stream are one item
        else
            items.push_back("B:" + std::string(bytes));
    }
    void journalEntry(const journal::JournalEntry& entry) override
    {
        items.push_back("J:" + entry.line + "@" + (entry.time ? record::formatIsoTime(*entry.time) : "-"));
    }
    std::vector<std::string> items;
};

// --- the line ends of a log

TEST(LineEndUndoer, OneCrBeforeEachLfWhereverTheBytesAreCut)
{
    struct Case {
        std::string raw, undone;
    };
    const Case cases[] = {
        {"#A 1\r\n#B\r\n", "#A 1\n#B\n"},
        {"#C\r3\r\r\n", "#C\r3\r\n"}, // a lone CR, and one of two before an LF, stay
        {"\r\n\r\n#D", "\n\n#D"},     // empty records
        {"#E\r", "#E\r"},             // a CR at the very end is no line end
        {"#F\n#G\r\r", "#F\n#G\r\r"},
    };
    for (const Case& c : cases) {
        for (std::size_t cut = 0; cut <= c.raw.size(); ++cut) {
            LineEndUndoer undoer;
            std::string out;
            undoer.undo(std::string_view(c.raw).substr(0, cut), out);
            undoer.undo(std::string_view(c.raw).substr(cut), out);
            undoer.finish(out);
            EXPECT_EQ(out, c.undone) << "raw " << testing::PrintToString(c.raw) << " cut at " << cut;
        }
    }
}

// --- the one input reader

TEST(InputReader, TellsTheKindFromTheFirstByteThatIsNotWhiteSpace)
{
    struct Case {
        std::string head;
        bool raw;
        std::optional<InputKind> kind;
    };
    const Case cases[] = {
        {"{\"line\":\"#A\"}", false, InputKind::Journal},
        {" \r\n\t{", false, InputKind::Journal},
        {"{", true, InputKind::Journal}, // a journal whatever --raw says
        {"#FNF 1", false, InputKind::Log},
        {"\r\n#FNF", true, InputKind::Capture},
        {"xx{", false, InputKind::Log},
        {" \r\n", false, std::nullopt},
        {"", false, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InputReader::kindOf(c.head, c.raw), c.kind) << testing::PrintToString(c.head);
}

TEST(InputReader, GivesALogUndoneACaptureAsItIsAndAJournalsRecords)
{
    std::vector<std::string> said;
    BadLines bad([&](const std::string& text) { said.push_back(text); });

    // White space before the kind is known is held, then given as the kind
    // asks: for a log, line ends (empty records).
    {
        Recorder out;
        InputReader reader("L", false, bad);
        reader.take("\r\n", out);
        EXPECT_FALSE(reader.kind());
        reader.take("\r\n#A 1\r", out);
        reader.take("\n#B\r", out);
        reader.finish(out);
        EXPECT_EQ(reader.kind(), InputKind::Log);
        EXPECT_EQ(out.items, (std::vector<std::string>{"B:\n\n#A 1\n#B\r"}));
    }
    {
        Recorder out;
        InputReader reader("C", true, bad);
        reader.take("#A\r\n", out);
        reader.finish(out);
        EXPECT_EQ(out.items, (std::vector<std::string>{"B:#A\r\n"}));
    }
    {
        Recorder out;
        InputReader reader("J", true, bad);
        reader.take("\n{\"line\":\"#A\",\"time\":\"2026-12-13T10:00:00Z\"}\r\n{\"line\":", out);
        reader.take("\"#B\"}", out); // the last line without its LF
        reader.finish(out);
        EXPECT_EQ(out.items, (std::vector<std::string>{"J:#A@2026-12-13T10:00:00.000Z", "J:#B@-"}));
    }
    EXPECT_TRUE(said.empty());
}

// The policy for bad journal lines, the same for every command: each kind of
// bad line named with its number, the first five of an input, then the
// count; blank lines are no records and no faults.
TEST(JournalLines, BadLinesAreReportedWithNumbersAndCounted)
{
    const std::string good = R"({"line":"#FNR OK","time":"2026-12-13T10:00:00Z"})";
    const std::string journal = good + "\n" +                                          // 1
                                "\n" +                                                 // 2 blank
                                "{\"line\":\"#A\",\n" +                                // 3 cut off
                                "{\"line\":\"no hash\"}\n" +                           // 4
                                "{\"line\":\"#A\\n#B\"}\n" +                           // 5
                                "{\"line\":\"#" + std::string(255, 'x') + "\"}\n" +    // 6
                                "{\"line\":\"#A\",\"time\":\"yesterday\"}\n" +         // 7
                                "[1]\n" +                                              // 8
                                "{\"line\":\"#" + std::string(252, 'y') + "\\r\"}\n" + // 9: fits with CR LF
                                "{\"line\":\"#" + std::string(254, 'z') + "\\r\"}\n" + // 10: does not
                                good;                                                  // 11, no LF
    for (const std::size_t piece : {journal.size(), std::size_t{1}, std::size_t{7}}) {
        std::vector<std::string> said;
        BadLines bad([&](const std::string& text) { said.push_back(text); });
        std::vector<std::string> lines;
        JournalLines reader("j.jsonl", bad);
        const JournalLines::Take take = [&](const journal::JournalEntry& entry) {
            lines.push_back(entry.line);
        };
        for (std::size_t at = 0; at < journal.size(); at += piece)
            reader.take(std::string_view(journal).substr(at, piece), take);
        reader.finish(take);
        bad.inputEnded("j.jsonl");

        EXPECT_EQ(lines,
                  (std::vector<std::string>{"#FNR OK", "#" + std::string(252, 'y') + "\r", "#FNR OK"}));
        ASSERT_EQ(said.size(), 6u) << "piece " << piece;
        EXPECT_TRUE(said[0].starts_with("j.jsonl:3: bad journal line: not JSON")) << said[0];
        EXPECT_EQ(said[1], "j.jsonl:4: bad journal line: \"line\" does not begin with '#'");
        EXPECT_EQ(said[2], "j.jsonl:5: bad journal line: \"line\" holds an LF");
        EXPECT_EQ(said[3], "j.jsonl:6: bad journal line: \"line\" is longer than a received line");
        EXPECT_EQ(said[4], "j.jsonl:7: bad journal line: \"time\" is not an ISO 8601 UTC time");
        EXPECT_EQ(said[5], "j.jsonl: 7 bad journal lines skipped");
        EXPECT_EQ(bad.total(), 7u);
    }
}

TEST(JournalLines, ALineBeyondTheLimitIsReportedNotKept)
{
    std::vector<std::string> said;
    BadLines bad([&](const std::string& text) { said.push_back(text); });
    JournalLines reader("big", bad);
    int taken = 0;
    const JournalLines::Take take = [&](const journal::JournalEntry&) { ++taken; };
    const std::string block(64 * 1024, ' ');
    reader.take("{\"line\":\"#A\"}\n{\"line\":\"", take);
    for (int i = 0; i < 20; ++i)
        reader.take(block, take); // 1.25 MiB of one line
    reader.take("\"}\n{\"line\":\"#B\"}\n", take);
    reader.finish(take);
    EXPECT_EQ(taken, 2);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0], "big:2: bad journal line: longer than 1048576 bytes");
}

// --- several inputs in time order

TEST_F(FilesTest, FoldersAndFilesAreReadInTimeOrder)
{
    const auto entry = [](const std::string& time, const std::string& line) {
        return "{\"time\":\"" + time + "\",\"line\":\"" + line + "\"}\n";
    };
    fs::create_directories(dir_ / "station");
    write("station/2026-12-14.jsonl", entry("2026-12-14T08:00:00Z", "#D2"));
    write("station/2026-12-13.jsonl", entry("2026-12-13T09:00:00Z", "#D1"));
    write("station/2026-12-13.log", "#D1 AGAIN\r\n"); // the journal of that day is read instead
    write("station/2026-12-12.log", "#L0\r\n");       // a log: its day from its name
    write("station/notes.txt", "#NOT READ\r\n");
    // Journals by their first record's time, whatever their names; a log not
    // named by its day after those with a time.
    write("late.jsonl", std::string(1, '\n') + entry("2026-12-15T00:00:00Z", "#LATE"));
    write("early.jsonl", entry("2026-12-11T00:00:00Z", "#EARLY"));
    write("b.log", "#B\r\n");
    write("a.log", "#A");

    InputSequence inputs;
    std::string error;
    ASSERT_TRUE(
        inputs.open({path("late.jsonl"), path("b.log"), path("station"), path("a.log"), path("early.jsonl")},
                    false, error))
        << error;
    std::vector<std::string> order;
    for (const Input& input : inputs.inputs())
        order.push_back(fs::path(input.path).filename().string());
    EXPECT_EQ(order, (std::vector<std::string>{"early.jsonl", "2026-12-12.log", "2026-12-13.jsonl",
                                               "2026-12-14.jsonl", "late.jsonl", "a.log", "b.log"}));

    Recorder out;
    BadLines bad([](const std::string&) {});
    while (inputs.readBlock(out, bad)) {
    }
    EXPECT_FALSE(inputs.failed());
    EXPECT_EQ(out.items, (std::vector<std::string>{
                             "|", "J:#EARLY@2026-12-11T00:00:00.000Z", "|", "B:#L0\n", "|",
                             "J:#D1@2026-12-13T09:00:00.000Z", "|", "J:#D2@2026-12-14T08:00:00.000Z", "|",
                             "J:#LATE@2026-12-15T00:00:00.000Z", "|", "B:#A", "|", "B:#B\n"}));

    // Where only journals will do, a folder gives only its journals.
    InputSequence journals;
    ASSERT_TRUE(journals.open({path("station")}, false, error, InputSequence::Folders::JournalsOnly));
    EXPECT_EQ(journals.inputs().size(), 2u);
}

TEST_F(FilesTest, InputsThatCannotBeReadAreUsageErrors)
{
    fs::create_directories(dir_ / "empty");
    write("empty/readme.txt", "");
    write("a.log", "#A\r\n");
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    const Case cases[] = {
        {{path("a.log"), path("missing.log")}, "cannot open '" + path("missing.log") + "': "},
        {{path("empty")},
         std::string(1, '\'') + path("empty") + "' holds no journal (*.jsonl) or log (*.log)"},
        {{path("a.log"), "-"}, "standard input (-) cannot be read together with other inputs"},
    };
    for (const Case& c : cases) {
        InputSequence inputs;
        std::string error;
        EXPECT_FALSE(inputs.open(c.arguments, false, error));
        EXPECT_TRUE(error.starts_with(c.error)) << error;
    }
}

// --- following a file

class LogFollowerTest : public FilesTest {
  protected:
    std::string poll(LogFollower& follower, LogFollower::Poll* result = nullptr)
    {
        std::string bytes;
        const auto r = follower.poll(bytes);
        if (result) *result = r;
        return bytes;
    }
};

TEST_F(LogFollowerTest, GivesWhatWasAppended)
{
    LogFollower follower(path("tarvo.log"));
    LogFollower::Poll r;
    EXPECT_EQ(poll(follower, &r), "");
    EXPECT_FALSE(r.readable);   // not there yet: waited for
    EXPECT_TRUE(r.backlogRead); // nothing was there at the start

    write("tarvo.log", "#A 1\r\n#B", true);
    EXPECT_EQ(poll(follower, &r), "#A 1\r\n#B");
    EXPECT_TRUE(r.readable);
    EXPECT_FALSE(r.restarted);
    EXPECT_FALSE(r.backlogRead); // told once
    EXPECT_EQ(poll(follower), "");
}

// A name outside the ANSI code page is followed as any other on Windows too.
TEST_F(LogFollowerTest, FollowsALogAtAUnicodeName)
{
    const fs::path file = dir_ / fs::path(u8"\u043F\u043E\u043B\u0451\u0442 \u2708 \u98DE.log");
    std::ofstream(file, std::ios::binary) << "#A 1\r\n";
    LogFollower follower(tarvo::os::utf8FromPath(file));
    EXPECT_EQ(poll(follower), "#A 1\r\n");
    std::ofstream(file, std::ios::binary | std::ios::app) << "#B 2\r\n";
    LogFollower::Poll r;
    EXPECT_EQ(poll(follower, &r), "#B 2\r\n");
    EXPECT_TRUE(r.readable);
    EXPECT_FALSE(r.restarted);
}

TEST_F(LogFollowerTest, StartsAgainWhenLoggingStartsAgain)
{
    LogFollower follower(path("tarvo.log"));
    write("tarvo.log", "#OLD LINE ONE\r\n#OLD LINE TWO\r\n#OLD PART");
    EXPECT_EQ(poll(follower), "#OLD LINE ONE\r\n#OLD LINE TWO\r\n#OLD PART");

    LogFollower::Poll r;
    write("tarvo.log", "#NEW\r\n"); // emptied and shorter than before
    EXPECT_EQ(poll(follower, &r), "#NEW\r\n");
    EXPECT_TRUE(r.restarted);

    // Emptied and grown past where it was read to, between two polls.
    write("tarvo.log", "#NEWER LINE THAT IS LONGER THAN THE FIRST\r\n");
    EXPECT_EQ(poll(follower, &r), "#NEWER LINE THAT IS LONGER THAN THE FIRST\r\n");
    EXPECT_TRUE(r.restarted);
    write("tarvo.log", "#NEXT\r\n", true);
    EXPECT_EQ(poll(follower, &r), "#NEXT\r\n");
    EXPECT_FALSE(r.restarted);

    // Deleted, then created again by the next line.
    fs::remove(dir_ / "tarvo.log");
    EXPECT_EQ(poll(follower, &r), "");
    EXPECT_FALSE(r.readable);
    write("tarvo.log", "#AGAIN\r\n");
    EXPECT_EQ(poll(follower, &r), "#AGAIN\r\n");
    EXPECT_TRUE(r.restarted);
}

TEST_F(LogFollowerTest, TheBacklogComesAloneAndIsToldWhenRead)
{
    write("tarvo.log", "#OLD 1\r\n#OLD 2\r\n");
    LogFollower follower(path("tarvo.log"));
    write("tarvo.log", "#NEW\r\n", true); // before the first poll, yet after the start
    LogFollower::Poll r;
    EXPECT_EQ(poll(follower, &r), "#OLD 1\r\n#OLD 2\r\n");
    EXPECT_TRUE(r.backlogRead);
    EXPECT_TRUE(r.more);
    EXPECT_EQ(poll(follower, &r), "#NEW\r\n");
    EXPECT_FALSE(r.backlogRead);

    write("other.log", "#OLD\r\n");
    LogFollower fromEnd(path("other.log"));
    fromEnd.skipExisting();
    EXPECT_EQ(poll(fromEnd, &r), "");
    EXPECT_TRUE(r.backlogRead);
    write("other.log", "#NEW\r\n", true);
    EXPECT_EQ(poll(fromEnd), "#NEW\r\n");
}

// What reached a consumer: lines and times, and when it was told the source
// caught up.
class Consumer final : public record::RecordConsumer {
  public:
    void consume(const record::Record& r) override
    {
        seen.push_back(std::string(r.line) + "@" + (r.time ? std::to_string(*r.time) : "-"));
    }
    void caughtUp() override { seen.push_back("caught up"); }
    std::vector<std::string> seen;
};

// follow: old lines are not live; a gated consumer (the uplink) sees only
// what came after the start, the others everything, each line timed when
// read; a journal's records keep their own times.
TEST_F(FilesTest, FollowTellsWhenTheOldLinesHaveBeenRead)
{
    write("tarvo.log", "#OLD 1\r\n#OLD");
    record::ManualClock clock(5000);
    record::Pipeline pipeline(clock);
    Consumer all;
    Consumer inner;
    record::AfterCatchUp live(inner, false);
    pipeline.add(all);
    pipeline.add(live);
    receive::LineAssembler assembler;
    display::NoDisplayLines display;
    ReceivedLines lines(assembler, display, &pipeline, ReceivedLines::BytesTimed::WhenRead);
    std::vector<std::string> said;
    BadLines bad([&](const std::string& text) { said.push_back(text); });
    FollowInput input(path("tarvo.log"), false, lines, pipeline, bad,
                      [&](const std::string& text) { said.push_back(text); });

    input.poll(0);
    clock.set(6000);
    write("tarvo.log", " 2\r\n#NEW\r\n", true); // the line being written at the start ends after it
    input.poll(100);
    EXPECT_EQ(all.seen, (std::vector<std::string>{"#OLD 1@5000", "caught up", "#OLD 2@6000", "#NEW@6000"}));
    EXPECT_EQ(inner.seen, (std::vector<std::string>{"caught up", "#OLD 2@6000", "#NEW@6000"}));

    // Emptied and written again as a journal: told apart again.
    write("tarvo.log", "{\"line\":\"#J\",\"time\":\"1970-01-01T00:00:01Z\"}\n{\"line\":7}\n");
    input.poll(200);
    input.finish();
    EXPECT_EQ(all.seen.back(), "#J@1000");
    EXPECT_EQ(said, (std::vector<std::string>{path("tarvo.log") +
                                                  ": logging started again; reading it from the start",
                                              path("tarvo.log") + ":2: bad journal line: no string \"line\"",
                                              path("tarvo.log") + ": 1 bad journal line skipped"}));
}

// --- the live loop

// The loop's outside world: a steady clock that moves only when the loop
// sleeps, an input and outputs that say what the case asks.
struct LoopWorld : LiveInput, LiveOutputs {
    Poll poll(SteadyMs now) override
    {
        polls.push_back(now);
        return nextPoll ? nextPoll(now) : Poll{};
    }
    void finish() override { events.push_back("finish"); }
    void tick() override { ticks.push_back(clock); }
    bool failed() const override { return failAt && clock >= *failAt; }
    bool quitRequested() const override { return quitAt && clock >= *quitAt; }

    LiveLoop::End run(std::optional<SteadyMs> stopAt)
    {
        LiveLoop loop(*this, *this, [&] { return stopAt && clock >= *stopAt; },
                      {[this] { return clock; },
                       [this](SteadyMs ms) {
                           sleeps.push_back(ms);
                           clock += ms;
                       }});
        loop.everyTick([this](SteadyMs now) { events.push_back("duty " + std::to_string(now)); });
        return loop.run();
    }

    SteadyMs clock = 1000;
    std::function<Poll(SteadyMs)> nextPoll;
    std::optional<SteadyMs> failAt, quitAt;
    std::vector<SteadyMs> polls, ticks, sleeps;
    std::vector<std::string> events;
};

TEST(LiveLoop, EndsOnAStopTheQuitKeyAnOutputFailureOrTheInputsEnd)
{
    struct Case {
        const char* what;
        std::optional<SteadyMs> stopAt, quitAt, failAt, endAt;
        LiveLoop::End end;
        SteadyMs endsAt;
    };
    const Case cases[] = {
        {"signal", 1350, {}, {}, {}, LiveLoop::End::Stopped, 1400},
        {"q", {}, 1200, {}, {}, LiveLoop::End::Quit, 1200},
        {"output", {}, {}, 1100, {}, LiveLoop::End::OutputFailed, 1100},
        {"input", {}, {}, {}, 1300, LiveLoop::End::InputEnded, 1300},
    };
    for (const Case& c : cases) {
        LoopWorld world;
        world.quitAt = c.quitAt;
        world.failAt = c.failAt;
        world.nextPoll = [&](SteadyMs now) {
            LiveInput::Poll poll;
            poll.ended = c.endAt && now >= *c.endAt;
            return poll;
        };
        EXPECT_EQ(world.run(c.stopAt), c.end) << c.what;
        EXPECT_EQ(world.clock, c.endsAt) << c.what;
        // The input always gets its last word: what arrived reaches the log.
        EXPECT_EQ(world.events.back(), "finish") << c.what;
        // A tick every 100 ms, the duties just before it.
        for (std::size_t i = 0; i < world.ticks.size(); ++i)
            EXPECT_EQ(world.ticks[i], 1000 + 100 * static_cast<SteadyMs>(i)) << c.what;
        EXPECT_EQ(world.events.front(), "duty 1000");
    }
}

TEST(LiveLoop, ABusyInputStillGetsTicksAndAWaitingOneSleepsUntilDue)
{
    // Always more waiting, and each poll takes 30 ms: no sleep, yet ticks.
    LoopWorld busy;
    busy.nextPoll = [&](SteadyMs) {
        busy.clock += 30;
        LiveInput::Poll poll;
        poll.more = true;
        return poll;
    };
    busy.run(1500);
    EXPECT_TRUE(busy.sleeps.empty());
    EXPECT_GE(busy.ticks.size(), 5u);
    for (std::size_t i = 1; i < busy.ticks.size(); ++i)
        EXPECT_LE(busy.ticks[i] - busy.ticks[i - 1], 130);

    // A record due 40 ms from now: woken then, not at the next tick.
    LoopWorld waiting;
    waiting.nextPoll = [](SteadyMs now) {
        LiveInput::Poll poll;
        if (now < 1040) poll.due = 1040;
        return poll;
    };
    waiting.run(1100);
    EXPECT_EQ(waiting.polls[0], 1000);
    EXPECT_EQ(waiting.polls[1], 1040);
    EXPECT_EQ(waiting.sleeps[0], 40);
}

// --- journals played back

TEST_F(FilesTest, ReplayGivesEachRecordWhenDueAndEndsAfterTheLast)
{
    write("a.jsonl", "{\"line\":\"#A\",\"time\":\"1970-01-01T00:00:10Z\"}\n"
                     "{\"line\":\"#B\",\"time\":\"1970-01-01T00:00:12Z\"}\n"
                     "{\"line\":\"#C\"}");
    InputSequence journals;
    std::string error;
    ASSERT_TRUE(journals.open({path("a.jsonl")}, false, error));
    ReplayTimeline timeline(2);
    Recorder out;
    BadLines bad([](const std::string&) {});
    ReplayInput input(journals, timeline, out, bad);

    auto poll = input.poll(500);
    EXPECT_EQ(out.items, (std::vector<std::string>{"J:#A@1970-01-01T00:00:10.000Z"}));
    EXPECT_EQ(poll.due, 1500); // 2 s of journal at twice the speed
    EXPECT_FALSE(poll.ended);
    poll = input.poll(1499);
    EXPECT_EQ(out.items.size(), 1u);
    poll = input.poll(1500);
    EXPECT_EQ(out.items.size(), 3u) << "#B when due, #C without a time at once";
    EXPECT_TRUE(poll.ended);
}

TEST(ReplayTimeline, PlaysJournalTimeAtItsSpeed)
{
    ReplayTimeline twice(2);
    EXPECT_EQ(twice.journalNow(0), std::nullopt);
    EXPECT_EQ(twice.dueAt(10000, 500), 500); // the first record: at once
    twice.given(10000);
    EXPECT_EQ(twice.dueAt(14000, 600), 2500); // 4 s of journal in 2 s
    EXPECT_EQ(twice.dueAt(std::nullopt, 600), std::nullopt);
    twice.given(14000);
    EXPECT_EQ(twice.dueAt(12000, 2600), std::nullopt); // older than one given: at once
    EXPECT_EQ(twice.journalNow(1500), 12000);

    ReplayTimeline fast(0);
    EXPECT_EQ(fast.dueAt(10000, 0), std::nullopt);
    fast.given(10000);
    fast.given(90000);
    EXPECT_EQ(fast.journalNow(5), 90000);
}

TEST_F(FilesTest, BlockReaderPeeksWithoutTaking)
{
    write("in", "{\"a\":1}\r\n" + std::string(100000, 'x'));
    std::FILE* file = std::fopen(path("in").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    BlockReader reader(file);
    EXPECT_EQ(reader.peek().substr(0, 2), "{\"");
    std::size_t total = 0;
    for (std::string_view block = reader.take(); !block.empty(); block = reader.take())
        total += block.size();
    EXPECT_EQ(total, 100009u);
    EXPECT_FALSE(reader.failed());
    std::fclose(file);
}

} // namespace
} // namespace tarvo::sources
