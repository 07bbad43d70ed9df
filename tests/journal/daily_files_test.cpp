#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "daily/daily_files.h"
#include "journal/daily_journal.h"
#include "receive/line_assembler.h"
#include "record/pipeline.h"
#include "tests/receive/test_support.h"
#include "tests/utc/manual_clock.h"
#include "utc/iso_time.h"

namespace tarvo::journal {
namespace {

using test::readFile;
using test::TempPath;

// A station's day files across two midnights, the clock stepping one
// millisecond per line around each: every line is in the log and the
// journal of the day its time falls in, once, and nowhere else.
TEST(DailyFiles, CrossingMidnightLosesNothingAndSwitchesOnTheRecordsTime)
{
    TempPath logs("logs"), journals("journals");
    const record::TimeMs midnight = *record::parseIsoTime("2026-12-15T00:00:00Z");
    record::ManualClock clock(midnight - 3);
    record::Pipeline pipeline(clock);
    record::DailyLog log(logs.string(), 0);
    DailyJournal journal(journals.string(), 0, clock);
    std::string error;
    ASSERT_TRUE(log.prepare(error)) << error;
    ASSERT_TRUE(journal.open(error)) << error;
    pipeline.setLineLog(&log);
    pipeline.add(journal);
    receive::LineAssembler assembler;
    assembler.addObserver(pipeline);

    // Lines end at -3, -2, -1, 0, +1 ms around the first midnight, then the
    // same around the next; a line that is not '#' is logged but no record,
    // and a line whose bytes straddle midnight belongs to when its LF came.
    const std::vector<std::string> lines = {"#FNR OK\n", "noise\n",      "#FNF 1,1,1,0,2,5,41\n",
                                            "#DGV 1\n",  "#FNR ERR,1\n", "#FNR A\n",
                                            "#FNR B\n",  "#FNR C\n",     "#FNR D\n",
                                            "#FNR E\n"};
    std::vector<record::TimeMs> times;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const record::TimeMs base = i < 5 ? midnight : midnight + 86'400'000;
        const record::TimeMs at = base - 3 + static_cast<record::TimeMs>(i % 5);
        if (i == 3) {
            // Half the line before midnight, the rest after.
            clock.set(at - 1);
            assembler.takeBytes({reinterpret_cast<const std::uint8_t*>(lines[i].data()), 3});
            clock.set(at);
            assembler.takeBytes(
                {reinterpret_cast<const std::uint8_t*>(lines[i].data()) + 3, lines[i].size() - 3});
        } else {
            clock.set(at);
            assembler.takeBytes({reinterpret_cast<const std::uint8_t*>(lines[i].data()), lines[i].size()});
        }
        times.push_back(at);
    }
    ASSERT_TRUE(journal.flush());

    const std::string days[] = {"2026-12-14", "2026-12-15", "2026-12-16"};
    std::string expectedLog[3], expectedJournal[3];
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t day =
            static_cast<std::size_t>(record::utcDayNumber(times[i]) - record::utcDayNumber(midnight) + 1);
        // Bytes before a '#' are no line: the log has the line end alone.
        if (lines[i].front() == '#') expectedLog[day].append(lines[i], 0, lines[i].size() - 1);
        expectedLog[day] += "\r\n";
        if (lines[i].front() == '#')
            expectedJournal[day] += "\"time\":\"" + record::formatIsoTime(times[i]) + "\",\"line\":\"" +
                                    lines[i].substr(0, lines[i].size() - 1) + "\"";
    }
    for (std::size_t day = 0; day < 3; ++day) {
        EXPECT_EQ(readFile(logs.path() / (days[day] + ".log")), expectedLog[day]) << days[day];
        // The time and line of each record in order; the rest of the record
        // is the JSON writer's, tested on its own.
        std::istringstream in(readFile(journals.path() / (days[day] + ".jsonl")));
        std::string got;
        for (std::string line; std::getline(in, line);) {
            const std::size_t end = line.find("\",\"", line.find("\"line\":"));
            got += line.substr(1, end + 1 - 1);
        }
        EXPECT_EQ(got, expectedJournal[day]) << days[day];
    }
    EXPECT_EQ(journal.currentPath(), (journals.path() / "2026-12-16.jsonl").string());
}

// A folder in the place of the day's journal: each record waits, told once,
// and is written whole and in order once a file takes it: here the next
// day's, the folder still in the way.
TEST(DailyFiles, AJournalThatCannotBeWrittenKeepsItsLinesUntilItCan)
{
    TempPath journals("journals-in-the-way");
    const record::TimeMs day = *record::parseIsoTime("2026-12-14T12:00:00Z");
    record::ManualClock clock(day);
    DailyJournal journal(journals.string(), 0, clock);
    std::string error;
    ASSERT_TRUE(journal.open(error)) << error;
    std::vector<receive::WriteTrouble::Kind> told;
    journal.backlog().setReporter([&told](const receive::WriteTrouble& t) { told.push_back(t.kind); });
    std::filesystem::create_directories(journals.path() / "2026-12-14.jsonl");

    const fanet::Decoded reply = fanet::ReceiverReply{"FNR", {"OK"}};
    for (int i = 0; i < 3; ++i)
        journal.consume({"#FNR OK", day + i, reply});
    journal.tick(day + 3);
    EXPECT_EQ(journal.backlog().keptRecords(), 3u);
    EXPECT_FALSE(journal.flush());
    EXPECT_EQ(told, std::vector<receive::WriteTrouble::Kind>{receive::WriteTrouble::Kind::Failing})
        << "said once, not per line";

    journal.consume({"#FNR OK", day + 86'400'000, reply});
    EXPECT_TRUE(journal.flush());
    const std::string written = readFile(journals.path() / "2026-12-15.jsonl");
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 4) << written;
    const std::size_t first = written.find("2026-12-14T12:00:00.000Z");
    const std::size_t third = written.find("2026-12-14T12:00:00.002Z");
    const std::size_t next = written.find("2026-12-15T12:00:00.000Z");
    EXPECT_TRUE(first < third && third < next && next != std::string::npos) << written;
    EXPECT_EQ(told.back(), receive::WriteTrouble::Kind::Recovered);
}

} // namespace
} // namespace tarvo::journal
