#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "record/pipeline.h"
#include "run/exit_status.h"
#include "run/live_run.h"
#include "tests/utc/manual_clock.h"

namespace tarvo::run {
namespace {

namespace fs = std::filesystem;

class LiveRunTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        folder_ =
            fs::temp_directory_path() /
            ("tarvo-run-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string path(const std::string& name) const { return (folder_ / name).string(); }

    static std::vector<std::string> readLines(const std::string& file)
    {
        std::ifstream in(file);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    fs::path folder_;
    record::ManualClock clock_{1'765'640'043'000}; // 2025-12-13T15:34:03Z
};

TEST_F(LiveRunTest, JournalAndStatusFileFromOptionsWrittenAndGoneAtTheEnd)
{
    LiveOptions options;
    options.journalPath = path("day.jsonl");
    options.statusFile = path("status.json");
    {
        LiveRun run(options, clock_);
        std::string error;
        ASSERT_TRUE(run.start(error)) << error;
        EXPECT_EQ(run.describe(), "journal " + options.journalPath +
                                      ", no station position, no map, no uplinks, status in " +
                                      options.statusFile);
        // The status is there from the start, naming the journal.
        ASSERT_TRUE(fs::exists(options.statusFile));
        EXPECT_NE(readLines(options.statusFile).at(0).find("day.jsonl"), std::string::npos);

        run.pipeline().dispatch("#FNF 11,1FE3,1,0,7,7,8B1A432B0F0611", clock_.now());
        run.pipeline().dispatch("#FNR OK", std::nullopt);
        run.tick();
        EXPECT_FALSE(run.failed());
        EXPECT_EQ(run.finish(exitOk), exitOk);
        // A station that runs no more has no status.
        EXPECT_FALSE(fs::exists(options.statusFile));
    }
    const auto lines = readLines(options.journalPath);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("\"2025-12-13T15:34:03"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("1FE3"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("#FNR OK"), std::string::npos) << lines[1];
}

TEST_F(LiveRunTest, DailyJournalNamedByTheRecordsDay)
{
    LiveOptions options;
    options.journalDir = path("journals");
    fs::create_directories(options.journalDir);
    LiveRun run(options, clock_);
    std::string error;
    ASSERT_TRUE(run.start(error)) << error;
    EXPECT_EQ(run.describe().rfind("journal folder " + options.journalDir + ", ", 0), 0u) << run.describe();
    run.pipeline().dispatch("#FNF 11,1FE3,1,0,7,7,8B1A432B0F0611", clock_.now());
    EXPECT_EQ(run.finish(exitOk), exitOk);
    EXPECT_EQ(readLines(path("journals/2025-12-13.jsonl")).size(), 1u);
}

// What does not start says why, with the exit status that tells a wrong
// command line (2) from a file that does not open (1); what was made before
// is stopped.
TEST_F(LiveRunTest, StartFailuresAndTheirExitStatus)
{
    struct Case {
        const char* what;
        LiveOptions options;
        const char* error;
        int status;
    };
    LiveOptions missingFolder;
    missingFolder.journalPath = path("no-such-folder/day.jsonl");
    LiveOptions tableAndJson;
    tableAndJson.table = true;
    tableAndJson.format = "json";
    LiveOptions statusAfterJournal;
    statusAfterJournal.journalPath = path("kept.jsonl");
    statusAfterJournal.statusFile = path("no-such-folder/status.json");
    const Case cases[] = {
        {"journal in a missing folder", missingFolder, "no-such-folder", exitFailure},
        {"table and JSON on standard output", tableAndJson, "--table and --format json", exitUsage},
        {"status file after the journal", statusAfterJournal, "status file", exitFailure},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LiveRun run(c.options, clock_);
        std::string error;
        EXPECT_FALSE(run.start(error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_EQ(run.startFailure(), c.status);
        EXPECT_EQ(run.finish(exitOk), exitOk);
    }
    EXPECT_TRUE(fs::exists(path("kept.jsonl")));
}

// A table of outlets that note what happens to them, to show the order the
// run keeps: records in the table's order, stops by the stop column, and
// every stop before the first release.
class NotingOutlet final : public Outlet, public record::RecordConsumer {
  public:
    NotingOutlet(std::string name, std::vector<std::string>& notes) : name_(std::move(name)), notes_(notes) {}
    void consume(const record::Record&) override { notes_.push_back("record " + name_); }
    void stop() override { notes_.push_back("stop " + name_); }
    void release() override { notes_.push_back("release " + name_); }

  private:
    std::string name_;
    std::vector<std::string>& notes_;
};

OutletRow notingRow(const char* name, int stop, std::vector<std::string>& notes, bool wanted = true)
{
    return {name, "", stop, [wanted](const LiveOptions&) { return wanted; },
            [name, &notes](RunParts& parts, OutletError&) -> std::unique_ptr<Outlet> {
                auto outlet = std::make_unique<NotingOutlet>(name, notes);
                parts.pipeline.add(*outlet);
                return outlet;
            }};
}

TEST_F(LiveRunTest, OutletsGetRecordsInTableOrderAndStopByTheirStopOrder)
{
    std::vector<std::string> notes;
    const OutletTable table = {notingRow("file", 3, notes), notingRow("unwanted", 1, notes, false),
                               notingRow("view", 1, notes), notingRow("uplink", 2, notes)};
    LiveOptions options;
    LiveRun run(options, clock_, Start::Live, table);
    std::string error;
    ASSERT_TRUE(run.start(error)) << error;
    run.pipeline().dispatch("#FNR OK", std::nullopt);
    run.finish(exitOk);
    const std::vector<std::string> expected = {"record file",  "record view",    "record uplink",
                                               "stop view",    "stop uplink",    "stop file",
                                               "release view", "release uplink", "release file"};
    EXPECT_EQ(notes, expected);
}

TEST_F(LiveRunTest, OutletsMadeBeforeOneThatFailsAreStopped)
{
    std::vector<std::string> notes;
    OutletTable table = {notingRow("file", 3, notes)};
    table.push_back({"refusing", "--x", 1, [](const LiveOptions&) { return true; },
                     [](RunParts&, OutletError& error) -> std::unique_ptr<Outlet> {
                         error = {"--x: no", true};
                         return nullptr;
                     }});
    table.push_back(notingRow("never made", 1, notes));
    LiveOptions options;
    {
        LiveRun run(options, clock_, Start::Live, table);
        std::string error;
        EXPECT_FALSE(run.start(error));
        EXPECT_EQ(error, "--x: no");
        EXPECT_EQ(run.startFailure(), exitUsage);
    }
    EXPECT_EQ(notes, (std::vector<std::string>{"stop file", "release file"}));
}

} // namespace
} // namespace tarvo::run
