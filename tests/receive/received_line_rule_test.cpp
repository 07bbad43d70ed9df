#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "receive/line_assembler.h"
#include "receive/received_line_rule.h"

namespace tarvo::record {
namespace {

using tarvo::receive::LineAssembler;
using tarvo::receive::LineObserver;
using tarvo::receive::ReceivedLine;

// A line passes exactly when the assembler could have completed it: fed to
// a receive::LineAssembler with its line end, the very same line comes out.
class Completed : public receive::LineObserver {
  public:
    void lineCompleted(const receive::ReceivedLine& line) override { lines.emplace_back(line.view()); }
    std::vector<std::string> lines;
};

TEST(ReceivedLineRule, WhatTheAssemblerCouldHaveCompleted)
{
    const std::size_t longest = receive::LineAssembler::lineCapacity - 1; // and the LF
    const struct {
        std::string line;
        const char* why; // nullptr: it could
    } cases[] = {
        {"#FNR OK", nullptr},
        {"#" + std::string(longest - 1, 'a'), nullptr},
        {"#" + std::string(longest, 'a'), "\"line\" is longer than a received line"},
        {"#" + std::string(longest - 3, 'a') + "\r", nullptr}, // given back with CR LF
        {"#" + std::string(longest - 2, 'a') + "\r", "\"line\" is longer than a received line"},
        {"", "\"line\" does not begin with '#'"},
        {"FNR OK", "\"line\" does not begin with '#'"},
        {"#FNR\nOK", "\"line\" holds an LF"},
        // Noise on the serial line: as a receiver gave it.
        {std::string("#FNF 1\0"
                     "2,2B5",
                     12),
         nullptr},
        {"#FNR\rOK", nullptr},
        {"#FNR\r\r", nullptr},
        {"#FNR \x1B[2J \x7F\xFF", nullptr}, // the receiver's bytes, shown escaped where shown
    };
    for (const auto& c : cases) {
        const char* why = receive::whyNotReceivedLine(c.line);
        EXPECT_STREQ(why, c.why) << c.line.substr(0, 20);
        if (why != nullptr) continue;
        Completed completed;
        receive::LineAssembler assembler;
        assembler.addObserver(completed);
        const std::string bytes = c.line + (c.line.back() == '\r' ? "\r\n" : "\n");
        assembler.takeBytes({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
        ASSERT_EQ(completed.lines.size(), 1u) << c.line.substr(0, 20);
        EXPECT_EQ(completed.lines[0], bytes) << "the same line, its line end with it";
    }
}

} // namespace
} // namespace tarvo::record
