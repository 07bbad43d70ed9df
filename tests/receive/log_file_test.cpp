#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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
        EXPECT_EQ(LogFile::logPathFromExecutable(executable), log);
}

TEST(LogFile, PathForLiesBesideTheExecutable)
{
    LogFile log;
    log.pathFor(nullptr);
    const std::filesystem::path path(log.path());
    EXPECT_EQ(path.extension(), ".log");
    EXPECT_TRUE(std::filesystem::exists(path.parent_path())) << log.path();
    EXPECT_FALSE(std::filesystem::exists(path)); // touches no file
}

TEST(LogFile, TruncateCreatesOrEmpties)
{
    TempPath path("truncate.log");
    const LogFile log(path.string());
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
    const LogFile log(path.string());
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
    const LogFile log(path.string());
    log.truncate();
    LineFixture first("#first\n");
    LineFixture second("#second\n");
    log.appendLine(first.line());
    std::filesystem::remove(path.path()); // no handle is held between lines
    log.appendLine(second.line());
    EXPECT_EQ(readFile(path.path()), "#second\r\n");
}

} // namespace
} // namespace tarvo
