#include "mqtt/credentials.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "os/utf8_path.h"

namespace tarvo::mqtt {

namespace {

// One line without its line end, or nullopt after the last.
std::optional<std::string> nextLine(std::istringstream& in)
{
    std::string line;
    if (!std::getline(in, line)) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

} // namespace

std::optional<Credentials> readCredentialsFile(const std::string& path, std::string& error,
                                               std::string& warning)
{
    std::error_code ec;
    const std::filesystem::path name = os::pathFromUtf8(path, ec);
    std::ifstream file;
    if (!ec) file.open(name, std::ios::binary);
    if (!file) {
        error = "cannot read the credentials file '" + path + "'";
        return std::nullopt;
    }
    // Anything longer is no credentials file; do not read a whole disk image.
    constexpr std::streamsize limit = 64 * 1024;
    std::string buffer(static_cast<std::size_t>(limit) + 1, '\0');
    file.read(buffer.data(), limit + 1);
    if (file.gcount() > limit) {
        error = "the credentials file '" + path + "' is longer than 64 KiB";
        return std::nullopt;
    }
    buffer.resize(static_cast<std::size_t>(file.gcount()));
    std::istringstream lines(buffer);
    Credentials credentials;
    credentials.user = nextLine(lines).value_or("");
    if (credentials.user.empty()) {
        error = "the credentials file '" + path + "' has no user name on its first line";
        return std::nullopt;
    }
    credentials.password = nextLine(lines).value_or("");

    const auto permissions = std::filesystem::status(name, ec).permissions();
    using std::filesystem::perms;
    if (!ec && (permissions & (perms::group_read | perms::others_read)) != perms::none)
        warning = "the credentials file '" + path + "' may be read by other users (chmod 600 it)";
    return credentials;
}

std::optional<Credentials> credentialsFromEnvironment(const Environment& getenv, std::string& error)
{
    const char* user = getenv("TARVO_MQTT_USER");
    const char* password = getenv("TARVO_MQTT_PASSWORD");
    if (user == nullptr || *user == '\0') {
        if (password != nullptr && *password != '\0')
            error = "TARVO_MQTT_PASSWORD is set without TARVO_MQTT_USER";
        return std::nullopt;
    }
    return Credentials{user, password != nullptr ? password : ""};
}

} // namespace tarvo::mqtt
