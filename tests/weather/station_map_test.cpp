// The gateway's section of the settings file, and the secret files it names.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "weather/station_map.h"

namespace tarvo::weather {
namespace {

std::variant<StationMap, config::Problem> mapOf(std::string_view text)
{
    auto settings = config::parseSettings(text);
    if (auto* problem = std::get_if<config::Problem>(&settings)) return *problem;
    return parseStationMap(std::get<config::Settings>(settings));
}

TEST(StationMap, StationsToServicesWithIdsSecretFilesAndAddresses)
{
    const auto parsed = mapOf(R"([monitor]
port = "/dev/ttyUSB0"
[weather]
windy = ["11:1FE3 f07f453a /etc/tarvo/windy.secret", "own f0000001 /etc/tarvo/own windy.secret"]
windguru = ["1:110  club_forclaz   /etc/tarvo/wg.secret  "]
windguru-url = "http://127.0.0.1:8080/upload/api.php"
ca-file = "/etc/tarvo/relay ca.pem"
)");
    ASSERT_TRUE(std::holds_alternative<StationMap>(parsed)) << std::get<config::Problem>(parsed).what;
    const StationMap& map = std::get<StationMap>(parsed);
    ASSERT_EQ(map.routes.size(), 3u);
    EXPECT_EQ(map.routes[0].source, (fanet::Address{0x11, 0x1FE3}));
    EXPECT_EQ(map.routes[0].service, Service::Windy);
    EXPECT_EQ(map.routes[0].stationId, "f07f453a");
    EXPECT_EQ(map.routes[0].secretFile, "/etc/tarvo/windy.secret");
    EXPECT_EQ(map.routes[0].line, 4);
    EXPECT_FALSE(map.routes[1].source); // the station's own weather
    EXPECT_EQ(map.routes[1].secretFile, "/etc/tarvo/own windy.secret");
    EXPECT_EQ(map.routes[2].source, (fanet::Address{0x01, 0x0110}));
    EXPECT_EQ(map.routes[2].stationId, "club_forclaz");
    EXPECT_EQ(map.routes[2].secretFile, "/etc/tarvo/wg.secret");
    EXPECT_EQ(map.urls.at(Service::Windguru), "http://127.0.0.1:8080/upload/api.php");
    EXPECT_FALSE(map.urls.contains(Service::Windy));
    EXPECT_EQ(map.caFile, "/etc/tarvo/relay ca.pem");
    // Without it, the system's authorities.
    EXPECT_EQ(std::get<StationMap>(mapOf("[weather]\nwindy = [\"own a /s\"]\n")).caFile, "");
}

TEST(StationMap, FaultsNamedWithTheirLine)
{
    const std::pair<const char*, const char*> cases[] = {
        {"[weather]\nwindy = [\"11:1FE3 f07f453a\"]\n", "is not \"ADDRESS STATION-ID SECRET-FILE\""},
        {"[weather]\nwindy = [\"11:1FE3G x /s\"]\n", "is not a FANET address"},
        {"[weather]\nwindy = [\"11:1FE3 a /s\", \"11:1fe3 b /t\"]\n", "11:1FE3 is sent to windy twice"},
        {"[weather]\nwindy = [42]\n", "holds texts"},
        {"[weather]\nmeteo = [\"11:1FE3 a /s\"]\n", "is no setting of the weather gateway"},
        {"[weather]\nmeteo-url = \"https://x\"\n", "is no setting of the weather gateway"},
        {"[weather]\nwindy-url = \"ftp://x\"\n", "is not an http:// or https:// address"},
        {"[weather]\nca-file = [\"/a.pem\"]\n", "is one file name in quotes"},
        {"[weather]\nca-file = \"\"\n", "is one file name in quotes"},
    };
    for (const auto& [text, what] : cases) {
        SCOPED_TRACE(text);
        const auto parsed = mapOf(text);
        ASSERT_TRUE(std::holds_alternative<config::Problem>(parsed));
        const auto& problem = std::get<config::Problem>(parsed);
        EXPECT_NE(problem.what.find(what), std::string::npos) << problem.what;
        EXPECT_GE(problem.line, 2);
    }
}

class SecretFiles : public ::testing::Test {
  protected:
    void SetUp() override
    {
        folder_ =
            std::filesystem::temp_directory_path() /
            ("tarvo-weather-secrets-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::string write(const std::string& name, const std::string& content, std::filesystem::perms perms)
    {
        const auto path = folder_ / name;
        std::ofstream(path, std::ios::binary) << content;
        std::filesystem::permissions(path, perms);
        return path.string();
    }
    std::filesystem::path folder_;
};

TEST_F(SecretFiles, ReadableByTheUserOnly)
{
    using std::filesystem::perms;
    std::string secret, error;
    EXPECT_TRUE(readSecretFile(write("ok", "hunter2\r\nignored\n", perms::owner_read | perms::owner_write),
                               secret, error));
    EXPECT_EQ(secret, "hunter2");

    const std::pair<std::string, const char*> refused[] = {
        {write("group", "hunter2\n", perms::owner_read | perms::group_read), "may be read by other users"},
        {write("others", "hunter2\n", perms::owner_read | perms::others_read), "may be read by other users"},
        {write("empty", "\nsecond\n", perms::owner_read), "has no secret"},
        {write("big", std::string(5000, 'x'), perms::owner_read), "longer than 4 KiB"},
        {(folder_ / "missing").string(), "cannot read"},
        {folder_.string(), "cannot read"},
    };
    for (const auto& [path, what] : refused) {
        error.clear();
        EXPECT_FALSE(readSecretFile(path, secret, error)) << path;
        EXPECT_NE(error.find(what), std::string::npos) << error;
    }
}

TEST_F(SecretFiles, RoutesTakeTheirSecretAndTheChangedAddress)
{
    using std::filesystem::perms;
    StationMap map;
    map.routes.push_back({fanet::Address{0x11, 0x1FE3}, Service::Windguru, "uid1",
                          write("wg", "pw1\n", perms::owner_read), 3});
    map.routes.push_back({std::nullopt, Service::Windy, "id2", write("wy", "pw2", perms::owner_read), 4});
    map.urls[Service::Windguru] = "http://127.0.0.1:1/wg";
    std::vector<Route> routes;
    std::string error;
    ASSERT_TRUE(loadRoutes(map, routes, error)) << error;
    ASSERT_EQ(routes.size(), 2u);
    EXPECT_EQ(routes[0].account.secret, "pw1");
    EXPECT_EQ(routes[0].url, "http://127.0.0.1:1/wg");
    EXPECT_EQ(routes[1].account.secret, "pw2");
    EXPECT_EQ(routes[1].url, ""); // the service's own
    map.routes.push_back({std::nullopt, Service::Windguru, "id3", (folder_ / "none").string(), 5});
    routes.clear();
    EXPECT_FALSE(loadRoutes(map, routes, error));
    EXPECT_NE(error.find("none"), std::string::npos);
}

} // namespace
} // namespace tarvo::weather
