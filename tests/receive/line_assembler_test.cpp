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
using test::RecordingSink;
using test::StringSource;
using test::TempPath;

constexpr const char* nameA = "#FNF 1,2,1,0,2,1,41\n";

struct Received {
    std::string log;
    std::vector<std::string> shown;
};

enum class Feed { ByteByByte, InBlocks };

// Feeds each chunk as one tick, as the timer would, or as one block of a
// file, into a fresh assembler that logs to a fresh file.
Received receive(const std::vector<std::string>& ticks, Feed feed = Feed::ByteByByte)
{
    TempPath logPath("assembler.log");
    LineAssembler assembler{LogFile(logPath.string())};
    assembler.log().truncate();
    RecordingSink sink;
    for (const std::string& tick : ticks) {
        if (feed == Feed::InBlocks) {
            assembler.takeBytes({reinterpret_cast<const std::uint8_t*>(tick.data()), tick.size()}, sink);
            continue;
        }
        StringSource source(tick);
        assembler.receiveTick(source, sink);
    }
    return {readFile(logPath.path()), sink.lines};
}

struct AssemblerCase {
    const char* legend;
    std::vector<std::string> ticks;
    std::string log;
    std::vector<std::string> shown;
};

TEST(LineAssembler, HandlesEachByteByTheTable)
{
    const std::string x254(254, 'x');
    const std::string x255(255, 'x');
    const AssemblerCase cases[] = {
        {"bytes before '#' are dropped",
         {"noise\r\x01" + std::string(nameA)},
         "#FNF 1,2,1,0,2,1,41\r\n",
         {"Name from 1:2 'A'"}},
        {"an LF between lines is an empty line", {"\n"}, "\r\n", {}},
        {"a CR after the LF is dropped", {"#A\n\r#B\n"}, "#A\r\n#B\r\n", {}},
        {"'#' inside a line is content", {"#A#B\n"}, "#A#B\r\n", {}},
        {"a CR before the LF stays",
         {"#FNF 1,2,1,0,2,1,41\r\n"},
         "#FNF 1,2,1,0,2,1,41\r\r\n",
         {"Name from 1:2 'A'"}},
        {"a line of 256 bytes is complete", {"#" + x254 + "\n"}, "#" + x254 + "\r\n", {}},
        {"257 bytes: the first 256 are abandoned, the LF is a line", {"#" + x255 + "\n"}, "\r\n", {}},
        {"after an abandoned line, bytes wait for the next '#'",
         {"#" + x255 + "yy" + nameA},
         "#FNF 1,2,1,0,2,1,41\r\n",
         {"Name from 1:2 'A'"}},
        {"a NUL is logged with the rest of the line", {"#A\0B\n"s + "#C\n"}, "#A\0B\r\n#C\r\n"s, {}},
        {"the decoder sees past a NUL",
         {"#FNF 1\0X,2,1,0,2,1,41\n"s},
         "#FNF 1\0X,2,1,0,2,1,41\r\n"s,
         {"Name from 1:2 'A'"}},
        {"'%', 0x1A and high bytes pass unchanged",
         {"#%s%n\x1A\x80\xB0\xFF\n"},
         "#%s%n\x1A\x80\xB0\xFF\r\n",
         {}},
        {"a line split across ticks",
         {"#FNF 1,2", ",1,0,2,1,41", "\n"},
         "#FNF 1,2,1,0,2,1,41\r\n",
         {"Name from 1:2 'A'"}},
        {"two lines in one tick, in order",
         {"#FNF 1,2,1,0,2,1,41\n#FNF 3,4,1,0,2,1,42\n"},
         "#FNF 1,2,1,0,2,1,41\r\n#FNF 3,4,1,0,2,1,42\r\n",
         {"Name from 1:2 'A'", "Name from 3:4 'B'"}},
        {"empty ticks change nothing", {"", "#A", "", "\n", ""}, "#A\r\n", {}},
    };
    for (const AssemblerCase& c : cases) {
        for (const Feed feed : {Feed::ByteByByte, Feed::InBlocks}) {
            const Received got = receive(c.ticks, feed);
            const char* how = feed == Feed::InBlocks ? " (in blocks)" : "";
            EXPECT_EQ(got.log, c.log) << c.legend << how;
            EXPECT_EQ(got.shown, c.shown) << c.legend << how;
        }
    }
}

// Every way of cutting a stream into blocks gives what taking it a byte at a
// time gives, the open line's length included.
TEST(LineAssembler, TakesBlocksAsItTakesBytes)
{
    const std::string stream = "x\n#FNF 1,2,1,0,2,1,41\r\n##\n\n#" + std::string(300, 'y') + "#" +
                               std::string(254, 'z') + "\n#FNF 3,4,1,0,2,1,42\n#open";
    LineAssembler bytewise;
    RecordingSink expected;
    StringSource all(stream);
    bytewise.receiveTick(all, expected);
    ASSERT_EQ(expected.lines.size(), 2u);

    const auto* data = reinterpret_cast<const std::uint8_t*>(stream.data());
    for (std::size_t block = 1; block <= stream.size(); block += (block < 20 ? 1 : 37)) {
        LineAssembler blockwise;
        RecordingSink sink;
        for (std::size_t at = 0; at < stream.size(); at += block)
            blockwise.takeBytes({data + at, std::min(block, stream.size() - at)}, sink);
        EXPECT_EQ(sink.lines, expected.lines) << "blocks of " << block;
        EXPECT_EQ(blockwise.writePos(), bytewise.writePos()) << "blocks of " << block;
    }
}

TEST(LineAssembler, WrapsAfter256BytesOfOneLine)
{
    LineAssembler assembler;
    RecordingSink sink;
    StringSource source("#" + std::string(254, 'x'));
    assembler.receiveTick(source, sink);
    EXPECT_EQ(assembler.writePos(), 255);
    StringSource one("x");
    assembler.receiveTick(one, sink);
    EXPECT_EQ(assembler.writePos(), 0);
    EXPECT_FALSE(assembler.lineOpen());
}

// Checks, at every read, that the line completed by the previous byte has
// already reached both the log and the sink.
class CheckingSource final : public ByteSource {
  public:
    CheckingSource(std::string bytes, const std::filesystem::path& log, const RecordingSink& sink)
        : bytes_(std::move(bytes)), log_(log), sink_(sink)
    {
    }
    bool readByte(std::uint8_t& byte) override
    {
        if (pos_ > 0 && bytes_[pos_ - 1] == '\n') {
            ++completed_;
            EXPECT_EQ(sink_.lines.size(), completed_);
            const std::string log = readFile(log_);
            EXPECT_EQ(static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n')), completed_);
        }
        if (pos_ >= bytes_.size()) return false;
        byte = static_cast<std::uint8_t>(bytes_[pos_++]);
        return true;
    }

  private:
    std::string bytes_;
    std::size_t pos_ = 0;
    std::size_t completed_ = 0;
    std::filesystem::path log_;
    const RecordingSink& sink_;
};

TEST(LineAssembler, LogsAndShowsEachLineBeforeTheNextByte)
{
    TempPath logPath("order.log");
    LineAssembler assembler{LogFile(logPath.string())};
    RecordingSink sink;
    CheckingSource source(std::string(nameA) + nameA + nameA, logPath.path(), sink);
    assembler.receiveTick(source, sink);
    EXPECT_EQ(sink.lines.size(), 3u);
}

TEST(LineAssembler, ContinuesALineCutByAStopAfterTheNextStart)
{
    TempPath logPath("restart.log");
    LineAssembler assembler{LogFile(logPath.string())};
    RecordingSink sink;
    assembler.log().truncate();
    StringSource before("#A\n#FNF 1,2,1");
    assembler.receiveTick(before, sink);
    // Stop, then start again: the log is emptied, the assembler is not.
    assembler.log().truncate();
    StringSource after(",0,2,1,41\n");
    assembler.receiveTick(after, sink);
    EXPECT_EQ(readFile(logPath.path()), "#FNF 1,2,1,0,2,1,41\r\n");
    EXPECT_EQ(sink.lines, std::vector<std::string>{"Name from 1:2 'A'"});
}

TEST(LineAssembler, StillShowsLinesWhenTheLogCannotBeOpened)
{
    TempPath dir("no-such-dir");
    LineAssembler assembler{LogFile((dir.path() / "sub" / "tarvo.log").string())};
    RecordingSink sink;
    StringSource source(nameA);
    assembler.receiveTick(source, sink);
    EXPECT_EQ(sink.lines, std::vector<std::string>{"Name from 1:2 'A'"});
    EXPECT_FALSE(std::filesystem::exists(dir.path()));
}

TEST(LineAssembler, OpensNoFileInATickWithoutLines)
{
    TempPath logPath("untouched.log");
    LineAssembler assembler{LogFile(logPath.string())};
    RecordingSink sink;
    StringSource source("#partial line");
    assembler.receiveTick(source, sink);
    EXPECT_FALSE(std::filesystem::exists(logPath.path()));
}

} // namespace
} // namespace tarvo
