#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/display_observer.h"
#include "receive/line_assembler.h"
#include "tests/receive/test_support.h"

namespace tarvo {
namespace {

using namespace std::string_literals;

class RecordingSink : public display::DisplaySink {
  public:
    void addLine(const display::DisplayLine& line) override { lines.emplace_back(line.view()); }
    std::vector<std::string> lines;
};

// Drops every line, as tarvo-cli does when it writes JSON instead.
class DroppingSink final : public RecordingSink {
  public:
    bool takesLines() const override { return false; }
};

// The window's traffic list as the assembler feeds it: one display line for
// each frame line that has one, after the observers added before it.
TEST(DisplayObserver, ShowsTheDisplayLineOfEachLineThatHasOne)
{
    receive::LineAssembler assembler;
    test::RecordingObserver before;
    RecordingSink sink;
    display::DisplayObserver shown(sink);
    assembler.addObserver(before);
    assembler.addObserver(shown);
    const std::string bytes = "#FNF 1,2,1,0,2,1,41\n"
                              "#A\n"
                              "\n"
                              "#FNF 1\0X,2,1,0,2,1,41\n"s // the decoder sees past a NUL
                              "#FNF 3,4,1,0,2,1,42\r\n";
    assembler.takeBytes({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    EXPECT_EQ(before.lines.size(), 5u);
    EXPECT_EQ(sink.lines,
              (std::vector<std::string>{"Name from 1:2 'A'", "Name from 1:2 'A'", "Name from 3:4 'B'"}));
}

TEST(DisplayObserver, GivesNothingToASinkThatTakesNoLines)
{
    receive::LineAssembler assembler;
    DroppingSink sink;
    display::DisplayObserver shown(sink);
    assembler.addObserver(shown);
    test::StringSource source("#FNF 1,2,1,0,2,1,41\n");
    assembler.receiveTick(source);
    EXPECT_TRUE(sink.lines.empty());
}

} // namespace
} // namespace tarvo
