#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "daily/daily_files.h"
#include "tests/receive/test_support.h"

namespace tarvo::record {
namespace {

using test::TempPath;
using test::writeFile;

constexpr TimeMs msPerDay = 86'400'000;

TEST(DailyFiles, DayNamesAndNumbers)
{
    const std::pair<TimeMs, const char*> cases[] = {
        {0, "1970-01-01"},
        {msPerDay - 1, "1970-01-01"},
        {msPerDay, "1970-01-02"},
        {-1, "1969-12-31"},                // before 1970: the day before, not after
        {951'782'400'000, "2000-02-29"},   // a leap day
        {1'797'292'799'999, "2026-12-14"}, // the last millisecond of a day
        {1'797'292'800'000, "2026-12-15"}, // midnight is the next day's
    };
    for (const auto& [time, name] : cases) {
        EXPECT_EQ(utcDayName(utcDayNumber(time)), name) << time;
        EXPECT_EQ(parseUtcDayName(name), utcDayNumber(time)) << name;
    }
    for (const char* bad :
         {"2026-02-29", "2026-13-01", "2026-00-10", "2026-1-01", "2026-01-1x", "20260101", "2026-01-010", ""})
        EXPECT_EQ(parseUtcDayName(bad), std::nullopt) << bad;
}

std::set<std::string> filesIn(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Ten days of logs and journals, and files that are not the station's.
void fillFolder(const std::filesystem::path& folder, std::int64_t today)
{
    std::filesystem::create_directories(folder);
    for (std::int64_t day = today - 9; day <= today; ++day) {
        writeFile(folder / (utcDayName(day) + ".log"), "x");
        writeFile(folder / (utcDayName(day) + ".jsonl"), "x");
    }
    writeFile(folder / "notes.log", "mine");
    writeFile(folder / "2026-02-30.log", "not a day");
    writeFile(folder / "1999-01-01.log.bak", "a copy");
}

TEST(DailyFiles, KeepDaysRemovesOnlyOlderFilesOfItsOwnKind)
{
    const std::int64_t today = utcDayNumber(1'797'206'400'000);
    const std::set<std::string> others{"notes.log", "2026-02-30.log", "1999-01-01.log.bak"};
    struct Case {
        int keepDays;
        std::int64_t firstKept; // logs of this day and later stay
    };
    // 0 keeps everything; 1 still keeps yesterday's.
    for (const Case c : {Case{3, today - 2}, Case{1, today - 1}, Case{2, today - 1}, Case{0, today - 9}}) {
        TempPath folder("keep");
        fillFolder(folder.path(), today);
        DailyFiles logs(folder.string(), ".log", c.keepDays);
        EXPECT_EQ(logs.pathFor(today * msPerDay + 5),
                  (folder.path() / (utcDayName(today) + ".log")).string());

        std::set<std::string> expected = others;
        for (std::int64_t day = today - 9; day <= today; ++day) {
            expected.insert(utcDayName(day) + ".jsonl"); // another kind: not this one's to remove
            if (day >= c.firstKept) expected.insert(utcDayName(day) + ".log");
        }
        EXPECT_EQ(filesIn(folder.path()), expected) << "keep " << c.keepDays;
    }
}

TEST(DailyFiles, RemovesWhenTheDayChangesNotOnEveryLine)
{
    TempPath folder("switch");
    const std::int64_t today = 20'000;
    fillFolder(folder.path(), today);
    DailyFiles logs(folder.string(), ".log", 2);
    logs.pathFor(today * msPerDay);
    // A file of an old day written by someone else during the day stays
    // until the next day begins.
    writeFile(folder.path() / (utcDayName(today - 5) + ".log"), "late");
    logs.pathFor(today * msPerDay + msPerDay - 1);
    EXPECT_TRUE(std::filesystem::exists(folder.path() / (utcDayName(today - 5) + ".log")));
    logs.pathFor((today + 1) * msPerDay);
    EXPECT_FALSE(std::filesystem::exists(folder.path() / (utcDayName(today - 5) + ".log")));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / (utcDayName(today - 1) + ".log")));
    EXPECT_TRUE(std::filesystem::exists(folder.path() / (utcDayName(today) + ".log")));
}

TEST(DailyFiles, PrepareMakesTheFolderOrSaysWhyNot)
{
    TempPath base("prepare");
    std::string error;
    EXPECT_TRUE(DailyFiles((base.path() / "a" / "b").string(), ".log", 0).prepare(error)) << error;
    EXPECT_TRUE(std::filesystem::is_directory(base.path() / "a" / "b"));
    writeFile(base.path() / "file", "x");
    EXPECT_FALSE(DailyFiles((base.path() / "file").string(), ".log", 0).prepare(error));
    EXPECT_NE(error.find("file"), std::string::npos) << error;
}

} // namespace
} // namespace tarvo::record
