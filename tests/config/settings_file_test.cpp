#include "config/settings_file.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace tarvo::config {
namespace {

Settings parsed(std::string_view text)
{
    auto result = parseSettings(text);
    if (const auto* problem = std::get_if<Problem>(&result))
        ADD_FAILURE() << "line " << problem->line << ": " << problem->setting << ": " << problem->what;
    return std::holds_alternative<Settings>(result) ? std::get<Settings>(result) : Settings{};
}

TEST(SettingsFile, TakesTheValuesTomlWrites)
{
    const Settings settings = parsed("\xEF\xBB\xBF# a station\r\n"
                                     "[monitor]\r\n"
                                     "port = \"/dev/ttyUSB0\"   # the receiver\n"
                                     "log-dir = '/var/lib/tarvo/log'\n"
                                     "\n"
                                     "keep-days = 1_000\n"
                                     "station-ttl = -2.5e1\n"
                                     "table = true\n"
                                     "station-name = \"Col \\\"Est\\\" \\u00e9\\\\\"\n"
                                     "http-host = [\"a.example\", 'b.example',]\n"
                                     "\"ogn\" = \"Forclaz1\"\n"
                                     "empty = []\n");
    ASSERT_EQ(settings.sections.size(), 1u);
    EXPECT_EQ(settings.sections[0].name, "monitor");
    EXPECT_EQ(settings.sections[0].line, 2);
    ASSERT_EQ(settings.settings.size(), 9u);
    const auto text = [&](std::size_t i, std::size_t v = 0) {
        return settings.settings[i].values.at(v).text;
    };
    EXPECT_EQ(settings.settings[0].name, "port"); // the byte-order mark is not part of any name
    EXPECT_EQ(text(0), "/dev/ttyUSB0");
    EXPECT_EQ(settings.settings[0].line, 3);
    EXPECT_EQ(settings.settings[0].section, "monitor");
    EXPECT_EQ(text(1), "/var/lib/tarvo/log");
    EXPECT_EQ(text(2), "1000");
    EXPECT_EQ(settings.settings[2].values[0].kind, Value::Kind::Number);
    EXPECT_EQ(text(3), "-2.5e1");
    EXPECT_EQ(settings.settings[4].values[0].kind, Value::Kind::Boolean);
    EXPECT_EQ(text(5), "Col \"Est\" \xC3\xA9\\");
    EXPECT_TRUE(settings.settings[6].array);
    ASSERT_EQ(settings.settings[6].values.size(), 2u);
    EXPECT_EQ(text(6, 1), "b.example");
    EXPECT_EQ(settings.settings[7].name, "ogn");
    EXPECT_TRUE(settings.settings[8].array);
    EXPECT_TRUE(settings.settings[8].values.empty());
}

struct BadCase {
    const char* legend;
    const char* text;
    int line;
    const char* setting;
    const char* what; // found in the problem's text
    bool value;
};

class SettingsFileProblems : public testing::TestWithParam<BadCase> {};

TEST_P(SettingsFileProblems, NamesTheLineTheSettingAndTheFault)
{
    const BadCase& bad = GetParam();
    auto result = parseSettings(bad.text);
    ASSERT_TRUE(std::holds_alternative<Problem>(result)) << bad.legend;
    const Problem& problem = std::get<Problem>(result);
    EXPECT_EQ(problem.line, bad.line) << bad.legend;
    EXPECT_EQ(problem.setting, bad.setting) << bad.legend;
    EXPECT_NE(problem.what.find(bad.what), std::string::npos) << bad.legend << ": " << problem.what;
    EXPECT_EQ(problem.value, bad.value) << bad.legend;
    for (char c : problem.what)
        EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20)
            << bad.legend << ": a control character in the text";
}

INSTANTIATE_TEST_SUITE_P(
    Table, SettingsFileProblems,
    testing::Values(
        BadCase{"unterminated quote", "[monitor]\nport = \"/dev/ttyUSB0\n", 2, "port", "closing double quote",
                true},
        BadCase{"unterminated single quote", "[monitor]\nport = '/dev/ttyUSB0\n", 2, "port",
                "closing single quote", true},
        BadCase{"words without quotes", "[monitor]\nkeep-days = two weeks\n", 2, "keep-days",
                "'two weeks' is not a value: text goes in double quotes", true},
        BadCase{"a station without quotes", "[monitor]\nstation = 45.8,6.2,1230\n", 2, "station",
                "'45.8,6.2,1230' is not a value", true},
        BadCase{"a number and more", "[monitor]\nkeep-days = 30 days\n", 2, "keep-days",
                "'days' follows the value", true},
        BadCase{"no value", "[monitor]\nkeep-days =   # none\n", 2, "keep-days", "has no value", true},
        BadCase{"multi-line text", "[monitor]\nstation-name = \"\"\"a\n", 2, "station-name", "multi-line",
                true},
        BadCase{"inline table", "[monitor]\nhttp = { port = 80 }\n", 2, "http", "inline tables", true},
        BadCase{
            "a Windows path in double quotes", "[monitor]\nlog = \"C:\\tarvo\\new\\x.log\"\n", 2, "log",
            "\\n is a control character, which a setting does not hold; write a backslash as \\\\, or the "
            "text in single quotes",
            true},
        BadCase{"unknown escape", "[monitor]\nlog = \"a\\qb\"\n", 2, "log", "unknown escape \\q", true},
        BadCase{"NUL by escape", "[monitor]\nstation-name = \"a\\u0000b\"\n", 2, "station-name",
                "control character", true},
        BadCase{"control character", "[monitor]\nstation-name = \"a\x1b[2Jb\"\n", 2, "station-name",
                "control character (byte 27)", true},
        BadCase{"array not closed", "[monitor]\nhttp-host = [\"a\", \"b\"\n", 2, "http-host", "closing ]",
                true},
        BadCase{"array in array", "[monitor]\nhttp-host = [[\"a\"]]\n", 2, "http-host", "arrays in arrays",
                true},
        BadCase{"dotted section", "[monitor]\nport = \"x\"\n\n[monitor.a.b.c]\n", 4, "[monitor.a.b.c]",
                "one command's name", false},
        BadCase{"array of tables", "[[monitor]]\n", 1, "[[monitor]]", "one command's name", false},
        BadCase{"section not closed", "[monitor\n", 1, "[monitor", "one command's name", false},
        BadCase{"a second [monitor]", "[monitor]\nport = \"a\"\n[follow]\n[monitor]\n", 4, "[monitor]",
                "a second time (first at line 1)", false},
        BadCase{"a setting twice", "[monitor]\nport = \"a\"\nport = \"b\"\n", 3, "port",
                "set a second time (first at line 2)", false},
        BadCase{"before any section", "port = \"a\"\n", 1, "port", "before any section", false},
        BadCase{"no equals sign", "[monitor]\ntable\n", 2, "",
                "'table' is not a setting: each is NAME = VALUE", false},
        BadCase{"dotted name", "[monitor]\nmonitor.port = \"a\"\n", 2, "", "dotted name", false},
        BadCase{"bad name", "[monitor]\nkeep days = 3\n", 2, "", "'keep days' is not a setting's name",
                false}),
    [](const testing::TestParamInfo<BadCase>& param) {
        std::string name;
        for (const char* c = param.param.legend; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

TEST(SettingsFile, ANulByteIsFoundWhereverItIs)
{
    static const char literal[] = "[monitor]\nport = \"a\"\nstation-name = \"x\0y\"\n";
    const std::string text(literal, sizeof literal - 1);
    auto result = parseSettings(text);
    ASSERT_TRUE(std::holds_alternative<Problem>(result));
    EXPECT_EQ(std::get<Problem>(result).line, 3);
    EXPECT_EQ(std::get<Problem>(result).setting, "station-name");
}

class SettingsFileRead : public testing::Test {
  protected:
    void SetUp() override
    {
        folder_ =
            std::filesystem::temp_directory_path() /
            ("tarvo-settings-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string path(const std::string& name) const { return (folder_ / name).string(); }

    std::filesystem::path folder_;
};

TEST_F(SettingsFileRead, ReadsARegularFileWhole)
{
    std::ofstream(path("station.conf"), std::ios::binary) << "[monitor]\nport = \"x\"\n";
    std::string text, error;
    ASSERT_TRUE(readSettingsFile(path("station.conf"), text, error)) << error;
    EXPECT_EQ(text, "[monitor]\nport = \"x\"\n");
}

TEST_F(SettingsFileRead, RefusesWhatIsNoSettingsFile)
{
    std::string text, error;
    EXPECT_FALSE(readSettingsFile(path("missing.conf"), text, error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;

    EXPECT_FALSE(readSettingsFile(folder_.string(), text, error));
    EXPECT_NE(error.find("is a folder"), std::string::npos) << error;

    // Sparse: big without taking the disk.
    std::ofstream(path("huge.conf")).close();
    std::filesystem::resize_file(path("huge.conf"), maxSettingsFileBytes + 1);
    EXPECT_FALSE(readSettingsFile(path("huge.conf"), text, error));
    EXPECT_NE(error.find("too big"), std::string::npos) << error;

    std::filesystem::resize_file(path("huge.conf"), maxSettingsFileBytes);
    EXPECT_TRUE(readSettingsFile(path("huge.conf"), text, error)) << error;
}

#ifndef _WIN32
TEST_F(SettingsFileRead, NeverOpensADeviceOrAFifo)
{
    std::string text, error;
    // /dev/zero never ends; a FIFO without a writer blocks its reader.
    EXPECT_FALSE(readSettingsFile("/dev/zero", text, error));
    EXPECT_NE(error.find("is a device"), std::string::npos) << error;
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    EXPECT_FALSE(readSettingsFile(path("fifo"), text, error));
    EXPECT_NE(error.find("is a FIFO"), std::string::npos) << error;
}
#endif

} // namespace
} // namespace tarvo::config
