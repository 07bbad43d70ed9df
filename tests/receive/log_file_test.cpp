#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "receive/line_assembler.h"
#include "receive/log_file.h"
#include "tests/receive/test_support.h"

namespace tarvo {
namespace {

using namespace std::string_literals;
using test::LineFixture;
using test::readFile;
using test::TempPath;
using test::writeFile;

TEST(LogFile, PathReplacesEverythingAfterTheLastDot)
{
    const std::pair<const char*, const char*> cases[] = {
        {"D:\\Apps\\receiver.exe", "D:\\Apps\\receiver.log"},
        {"D:\\Apps\\receiver.old.exe", "D:\\Apps\\receiver.old.log"},
        {"D:\\Apps\\release.3\\receiver", "D:\\Apps\\release.log"},   // the last dot, even in a folder name
        {"/opt/tarvo/bin/tarvo-cli", "/opt/tarvo/bin/tarvo-cli.log"}, // no dot at all
        {"C:\\x.", "C:\\x.log"},
    };
    for (const auto& [executable, log] : cases)
        EXPECT_EQ(receive::LogFile::logPathFromExecutable(executable), log);
}

TEST(LogFile, PathForLiesBesideTheExecutable)
{
    receive::LogFile log;
    log.pathFor(nullptr);
    const std::filesystem::path path(log.path());
    EXPECT_EQ(path.extension(), ".log");
    EXPECT_TRUE(std::filesystem::exists(path.parent_path())) << log.path();
    EXPECT_FALSE(std::filesystem::exists(path)); // touches no file
}

TEST(LogFile, TruncateCreatesOrEmpties)
{
    TempPath path("truncate.log");
    receive::LogFile log(path.string());
    log.truncate();
    ASSERT_TRUE(std::filesystem::exists(path.path()));
    EXPECT_EQ(std::filesystem::file_size(path.path()), 0u);

    writeFile(path.path(), "old records\r\n");
    log.truncate();
    EXPECT_EQ(std::filesystem::file_size(path.path()), 0u);
}

TEST(LogFile, AppendsWholeRecordsWithCrLf)
{
    TempPath path("append.log");
    receive::LogFile log(path.string());
    writeFile(path.path(), "kept\r\n");
    LineFixture first("#FNF 1\n");
    LineFixture lone("\n");
    LineFixture withNul(std::string("#a\0b\r\n", 6));
    log.appendLine(first.line());
    log.appendLine(lone.line());
    log.appendLine(withNul.line());
    EXPECT_EQ(readFile(path.path()), "kept\r\n#FNF 1\r\n\r\n#a\0b\r\r\n"s);
}

TEST(LogFile, ADeletedLogIsCreatedAgainByTheNextLine)
{
    TempPath path("deleted.log");
    receive::LogFile log(path.string());
    log.truncate();
    LineFixture first("#first\n");
    LineFixture second("#second\n");
    log.appendLine(first.line());
    std::filesystem::remove(path.path()); // no handle is held between lines
    log.appendLine(second.line());
    EXPECT_EQ(readFile(path.path()), "#second\r\n");
}

// A log that cannot be opened for a while (here: its folder is missing)
// loses no line: they are written, in order, once it opens, before the next.
TEST(LogFile, LinesThatCannotBeWrittenWaitForTheLog)
{
    TempPath dir("held");
    const std::filesystem::path path = dir.path() / "tarvo.log";
    receive::LogFile log(path.string());
    int failures = 0;
    log.backlog().setReporter([&](const receive::WriteTrouble& trouble) {
        if (trouble.kind == receive::WriteTrouble::Kind::Failing) ++failures;
    });
    LineFixture first("#first\n");
    LineFixture second("#second\n");
    LineFixture third("#third\n");
    log.appendLine(first.line());
    log.appendLine(second.line());
    EXPECT_FALSE(log.retryKept());
    EXPECT_EQ(log.backlog().keptRecords(), 2u);
    EXPECT_EQ(failures, 1);

    // The receive loop's poll tick tries them, with nothing received.
    std::filesystem::create_directory(dir.path());
    receive::LineAssembler assembler(log);
    test::StringSource nothing;
    assembler.receiveTick(nothing);
    EXPECT_EQ(readFile(path), "#first\r\n#second\r\n");
    EXPECT_EQ(assembler.log().backlog().keptRecords(), 0u);
    log = assembler.log();
    log.appendLine(third.line());
    EXPECT_EQ(readFile(path), "#first\r\n#second\r\n#third\r\n");

    // A start of logging empties the log; what waited for the old one goes too.
    std::filesystem::remove_all(dir.path());
    log.appendLine(first.line());
    std::filesystem::create_directory(dir.path());
    log.truncate();
    log.appendLine(second.line());
    EXPECT_EQ(readFile(path), "#second\r\n");
}

} // namespace
} // namespace tarvo
