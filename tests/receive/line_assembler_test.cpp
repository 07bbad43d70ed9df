#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "receive/line_assembler.h"
#include "tests/receive/test_support.h"

namespace tarvo {
namespace {

using namespace std::string_literals;
using test::readFile;
using test::RecordingObserver;
using test::StringSource;
using test::TempPath;

constexpr const char* nameA = "#FNF 1,2,1,0,2,1,41\n";

struct Received {
    std::string log;
    std::vector<std::string> lines;
};

enum class Feed { ByteByByte, InBlocks };

// Feeds each chunk as one tick, as the timer would, or as one block of a
// file, into a fresh assembler that logs to a fresh file.
Received receive(const std::vector<std::string>& ticks, Feed feed = Feed::ByteByByte)
{
    TempPath logPath("assembler.log");
    receive::LineAssembler assembler{receive::LogFile(logPath.string())};
    assembler.log().truncate();
    RecordingObserver observer;
    assembler.addObserver(observer);
    for (const std::string& tick : ticks) {
        if (feed == Feed::InBlocks) {
            assembler.takeBytes({reinterpret_cast<const std::uint8_t*>(tick.data()), tick.size()});
            continue;
        }
        StringSource source(tick);
        assembler.receiveTick(source);
    }
    return {readFile(logPath.path()), observer.lines};
}

struct AssemblerCase {
    const char* legend;
    std::vector<std::string> ticks;
    std::string log;
    std::vector<std::string> lines;
};

TEST(LineAssembler, HandlesEachByteByTheTable)
{
    const std::string x254(254, 'x');
    const std::string x255(255, 'x');
    const AssemblerCase cases[] = {
        {"bytes before '#' are dropped",
         {"noise\r\x01" + std::string(nameA)},
         "#FNF 1,2,1,0,2,1,41\r\n",
         {nameA}},
        {"an LF between lines is an empty line", {"\n"}, "\r\n", {"\n"}},
        {"a CR after the LF is dropped", {"#A\n\r#B\n"}, "#A\r\n#B\r\n", {"#A\n", "#B\n"}},
        {"'#' inside a line is content", {"#A#B\n"}, "#A#B\r\n", {"#A#B\n"}},
        {"a CR before the LF stays", {"#A\r\n"}, "#A\r\r\n", {"#A\r\n"}},
        {"a line of 256 bytes is complete", {"#" + x254 + "\n"}, "#" + x254 + "\r\n", {"#" + x254 + "\n"}},
        {"257 bytes: the first 256 are abandoned, the LF is a line", {"#" + x255 + "\n"}, "\r\n", {"\n"}},
        {"after an abandoned line, bytes wait for the next '#'",
         {"#" + x255 + "yy" + nameA},
         "#FNF 1,2,1,0,2,1,41\r\n",
         {nameA}},
        {"a NUL stays in the line", {"#A\0B\n"s + "#C\n"}, "#A\0B\r\n#C\r\n"s, {"#A\0B\n"s, "#C\n"}},
        {"'%', 0x1A and high bytes pass unchanged",
         {"#%s%n\x1A\x80\xB0\xFF\n"},
         "#%s%n\x1A\x80\xB0\xFF\r\n",
         {"#%s%n\x1A\x80\xB0\xFF\n"}},
        {"a line split across ticks", {"#FNF 1,2", ",1,0,2,1,41", "\n"}, "#FNF 1,2,1,0,2,1,41\r\n", {nameA}},
        {"two lines in one tick, in order",
         {"#FNF 1,2,1,0,2,1,41\n#FNF 3,4,1,0,2,1,42\n"},
         "#FNF 1,2,1,0,2,1,41\r\n#FNF 3,4,1,0,2,1,42\r\n",
         {nameA, "#FNF 3,4,1,0,2,1,42\n"}},
        {"empty ticks change nothing", {"", "#A", "", "\n", ""}, "#A\r\n", {"#A\n"}},
    };
    for (const AssemblerCase& c : cases) {
        for (const Feed feed : {Feed::ByteByByte, Feed::InBlocks}) {
            const Received got = receive(c.ticks, feed);
            const char* how = feed == Feed::InBlocks ? " (in blocks)" : "";
            EXPECT_EQ(got.log, c.log) << c.legend << how;
            EXPECT_EQ(got.lines, c.lines) << c.legend << how;
        }
    }
}

// Every way of cutting a stream into blocks gives what taking it a byte at a
// time gives, the open line's length included.
TEST(LineAssembler, TakesBlocksAsItTakesBytes)
{
    const std::string stream = "x\n#FNF 1,2,1,0,2,1,41\r\n##\n\n#" + std::string(300, 'y') + "#" +
                               std::string(254, 'z') + "\n#FNF 3,4,1,0,2,1,42\n#open";
    receive::LineAssembler bytewise;
    RecordingObserver expected;
    bytewise.addObserver(expected);
    StringSource all(stream);
    bytewise.receiveTick(all);
    ASSERT_EQ(expected.lines.size(), 6u);

    const auto* data = reinterpret_cast<const std::uint8_t*>(stream.data());
    for (std::size_t block = 1; block <= stream.size(); block += (block < 20 ? 1 : 37)) {
        receive::LineAssembler blockwise;
        RecordingObserver observer;
        blockwise.addObserver(observer);
        for (std::size_t at = 0; at < stream.size(); at += block)
            blockwise.takeBytes({data + at, std::min(block, stream.size() - at)});
        EXPECT_EQ(observer.lines, expected.lines) << "blocks of " << block;
        EXPECT_EQ(blockwise.writePos(), bytewise.writePos()) << "blocks of " << block;
    }
}

TEST(LineAssembler, WrapsAfter256BytesOfOneLine)
{
    receive::LineAssembler assembler;
    StringSource source("#" + std::string(254, 'x'));
    assembler.receiveTick(source);
    EXPECT_EQ(assembler.writePos(), 255);
    StringSource one("x");
    assembler.receiveTick(one);
    EXPECT_EQ(assembler.writePos(), 0);
    EXPECT_FALSE(assembler.lineOpen());
}

// Checks, when it sees a line, that the log holds it, and notes its name in
// the order of calls.
class OrderObserver final : public receive::LineObserver {
  public:
    OrderObserver(char name, std::string& calls, const std::filesystem::path& log)
        : name_(name), calls_(calls), log_(log)
    {
    }
    void lineCompleted(const receive::ReceivedLine& line) override
    {
        const std::string logged = readFile(log_);
        EXPECT_EQ(static_cast<std::size_t>(std::count(logged.begin(), logged.end(), '\n')), ++seen_)
            << "the log has the line first";
        EXPECT_EQ(line.bytes[line.length], '\0');
        calls_ += name_;
    }

  private:
    char name_;
    std::size_t seen_ = 0;
    std::string& calls_;
    std::filesystem::path log_;
};

// Checks, at every read, that the line completed by the previous byte has
// already reached the log and every observer.
class CheckingSource final : public receive::ByteSource {
  public:
    CheckingSource(std::string bytes, const std::string& calls) : bytes_(std::move(bytes)), calls_(calls) {}
    bool readByte(std::uint8_t& byte) override
    {
        if (pos_ > 0 && bytes_[pos_ - 1] == '\n') {
            ++completed_;
            EXPECT_EQ(calls_.size(), 2 * completed_);
        }
        if (pos_ >= bytes_.size()) return false;
        byte = static_cast<std::uint8_t>(bytes_[pos_++]);
        return true;
    }

  private:
    std::string bytes_;
    std::size_t pos_ = 0;
    std::size_t completed_ = 0;
    const std::string& calls_;
};

TEST(LineAssembler, GivesEachLineToTheLogThenTheObserversInOrderBeforeTheNextByte)
{
    TempPath logPath("order.log");
    receive::LineAssembler assembler{receive::LogFile(logPath.string())};
    std::string calls;
    OrderObserver a('a', calls, logPath.path()), b('b', calls, logPath.path()), c('c', calls, logPath.path());
    assembler.addObserver(b);
    assembler.addObserver(a);
    assembler.addObserver(c);
    assembler.removeObserver(c);
    CheckingSource source(std::string(nameA) + "#B\r\n" + nameA, calls);
    assembler.receiveTick(source);
    EXPECT_EQ(calls, "bababa");
    assembler.removeObserver(b);
    StringSource more(nameA);
    assembler.receiveTick(more);
    EXPECT_EQ(calls, "bababaa");
}

TEST(LineAssembler, ContinuesALineCutByAStopAfterTheNextStart)
{
    TempPath logPath("restart.log");
    receive::LineAssembler assembler{receive::LogFile(logPath.string())};
    RecordingObserver observer;
    assembler.addObserver(observer);
    assembler.log().truncate();
    StringSource before("#A\n#FNF 1,2,1");
    assembler.receiveTick(before);
    // Stop, then start again: the log is emptied, the assembler is not.
    assembler.log().truncate();
    StringSource after(",0,2,1,41\n");
    assembler.receiveTick(after);
    EXPECT_EQ(readFile(logPath.path()), "#FNF 1,2,1,0,2,1,41\r\n");
    EXPECT_EQ(observer.lines, (std::vector<std::string>{"#A\n", nameA}));
}

TEST(LineAssembler, StillGivesLinesOnWhenTheLogCannotBeOpened)
{
    TempPath dir("no-such-dir");
    receive::LineAssembler assembler{receive::LogFile((dir.path() / "sub" / "tarvo.log").string())};
    RecordingObserver observer;
    assembler.addObserver(observer);
    StringSource source(nameA);
    assembler.receiveTick(source);
    EXPECT_EQ(observer.lines, std::vector<std::string>{nameA});
    EXPECT_FALSE(std::filesystem::exists(dir.path()));
}

TEST(LineAssembler, OpensNoFileInATickWithoutLines)
{
    TempPath logPath("untouched.log");
    receive::LineAssembler assembler{receive::LogFile(logPath.string())};
    StringSource source("#partial line");
    assembler.receiveTick(source);
    EXPECT_FALSE(std::filesystem::exists(logPath.path()));
}

} // namespace
} // namespace tarvo
