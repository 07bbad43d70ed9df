// A new outlet as a newcomer adds one: this file and one row. In the
// program the file would be src/run/count_outlet.cpp and the row a line of
// outlet_table.cpp; here the row is added to a copy of the same table.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <variant>

#include "fanet/record.h"
#include "record/pipeline.h"
#include "run/exit_status.h"
#include "run/live_run.h"
#include "run/outlets.h"
#include "tests/utc/manual_clock.h"

namespace tarvo::run {
namespace {

// --- the outlet's file -------------------------------------------------
using Counts = std::map<std::string, std::uint64_t>;

// Counts the records by type: each frame by its name, replies, errors.
class CountOutlet final : public Outlet, public record::RecordConsumer {
  public:
    explicit CountOutlet(Counts& counts) : counts_(counts) {}
    void consume(const record::Record& record) override
    {
        if (const auto* frame = std::get_if<fanet::Frame>(&record.decoded))
            ++counts_[std::string(fanet::frameName(frame->body))];
        else if (std::holds_alternative<fanet::ReceiverReply>(record.decoded))
            ++counts_["reply"];
        else
            ++counts_["error"];
    }

  private:
    Counts& counts_;
};

OutletRow countRow(Counts& counts)
{
    return {"record counts", "", stopOrder::views, [](const LiveOptions&) { return true; },
            [&counts](RunParts& parts, OutletError&) -> std::unique_ptr<Outlet> {
                auto outlet = std::make_unique<CountOutlet>(counts);
                parts.pipeline.add(*outlet);
                return outlet;
            }};
}
// --- end of the outlet's file ------------------------------------------

TEST(CountOutlet, OneRowMoreCountsBesideTheRealOutlets)
{
    Counts counts;
    OutletTable table = outletTable();
    table.push_back(countRow(counts)); // the one row

    const auto journal = std::filesystem::temp_directory_path() / "tarvo-run-count.jsonl";
    std::filesystem::remove(journal);
    LiveOptions options;
    options.journalPath = journal.string();
    record::ManualClock clock(1'765'640'043'000);
    {
        LiveRun run(options, clock, Start::Live, table);
        std::string error;
        ASSERT_TRUE(run.start(error)) << error;
        for (const char* line :
             {"#FNF 11,1FE3,1,0,7,7,8B1A432B0F0611", "#FNF 20,C9E,1,0,1,B,601A43330F06B91100008C",
              "#FNF 11,2B5,1,0,1,D,A12741017304E2ACB069C05099", "#FNR OK", "#FNF 11,zz"})
            run.pipeline().dispatch(line, clock.now());
        EXPECT_EQ(run.finish(exitOk), exitOk);
    } // the journal closed, so that Windows lets it be removed

    EXPECT_EQ(counts, (Counts{{"tracking", 2}, {"ground_tracking", 1}, {"reply", 1}, {"error", 1}}));
    // The real outlets ran beside it: the journal holds every record.
    std::size_t lines = 0;
    {
        std::ifstream in(journal);
        for (std::string line; std::getline(in, line);)
            ++lines;
    }
    EXPECT_EQ(lines, 5u);
    std::filesystem::remove(journal);
}

} // namespace
} // namespace tarvo::run
