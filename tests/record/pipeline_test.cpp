#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "receive/line_assembler.h"
#include "record/pipeline.h"
#include "tests/utc/manual_clock.h"

namespace tarvo::record {
namespace {

struct Seen {
    int consumer;
    std::string line;
    std::optional<TimeMs> time;
    std::size_t kind; // index of the decoded variant
};

class Recorder final : public RecordConsumer {
  public:
    Recorder(int id, std::vector<Seen>& seen, std::vector<TimeMs>& ticks)
        : id_(id), seen_(seen), ticks_(ticks)
    {
    }
    void consume(const Record& record) override
    {
        seen_.push_back({id_, std::string(record.line), record.time, record.decoded.index()});
    }
    void tick(TimeMs now) override { ticks_.push_back(now); }

  private:
    int id_;
    std::vector<Seen>& seen_;
    std::vector<TimeMs>& ticks_;
};

TEST(Pipeline, WithoutLineEndRemovesTheLfAndOneCrBeforeIt)
{
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"#A\n", "#A"}, {"#A\r\n", "#A"}, {"#A\r\r\n", "#A\r"}, {"#A", "#A"}, {"#A\r", "#A\r"},
        {"\n", ""},     {"", ""},         {"#A\n\n", "#A\n"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(withoutLineEnd(in), out) << testing::PrintToString(std::string(in));
}

TEST(Pipeline, GivesEachHashLineOnceToEveryConsumerInOrderWithTheClocksTime)
{
    ManualClock clock(1000);
    Pipeline pipeline(clock);
    std::vector<Seen> seen;
    std::vector<TimeMs> ticks;
    Recorder first(1, seen, ticks), second(2, seen, ticks);
    pipeline.add(first);
    pipeline.add(second);

    receive::LineAssembler assembler;
    assembler.addObserver(pipeline);
    // Noise before '#' and a lone LF are no lines; CR LF is taken off.
    for (const char c : std::string_view("xx\n#FNR OK\r\nzz#FNF 1,1,1,0,2,5,41\n"))
        assembler.takeByte(static_cast<std::uint8_t>(c));
    clock.set(2500);
    pipeline.dispatch("#DGV build-1", 42);
    pipeline.dispatch("not a receiver line", 43);
    pipeline.dispatch("", 44);
    pipeline.dispatch("#FNA 1,2", std::nullopt);
    pipeline.tick();

    ASSERT_EQ(seen.size(), 8u);
    const std::tuple<std::string, std::optional<TimeMs>, std::size_t> expected[] = {
        {"#FNR OK", 1000, 1},
        {"#FNF 1,1,1,0,2,5,41", 1000, 2},
        {"#DGV build-1", 42, 1},
        {"#FNA 1,2", std::nullopt, 1}};
    for (std::size_t i = 0; i < 4; ++i) {
        for (int c = 0; c < 2; ++c) {
            const Seen& s = seen[2 * i + static_cast<std::size_t>(c)];
            EXPECT_EQ(s.consumer, c + 1);
            EXPECT_EQ(s.line, std::get<0>(expected[i]));
            EXPECT_EQ(s.time, std::get<1>(expected[i]));
            EXPECT_EQ(s.kind, std::get<2>(expected[i])) << s.line;
        }
    }
    EXPECT_EQ(pipeline.records(), 4u);
    EXPECT_EQ(ticks, (std::vector<TimeMs>{2500, 2500}));
}

} // namespace
} // namespace tarvo::record
