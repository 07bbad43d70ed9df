#pragma once

#include <functional>
#include <optional>
#include <string>

namespace tarvo::mqtt {

// A user name and password for the broker; never from the command line,
// where every user of the machine can read them.
struct Credentials {
    std::string user;
    std::string password;
};

// A file with the user name on its first line and the password on its
// second (a CR before each LF is taken off; no second line: no password).
// nullopt with `error` when it cannot be read or has no user name.
// `warning` is set when other users of the machine may read the file.
std::optional<Credentials> readCredentialsFile(const std::string& path, std::string& error,
                                               std::string& warning);

// TARVO_MQTT_USER and TARVO_MQTT_PASSWORD, read through `getenv` (the C
// library's in the program, a table in tests). nullopt without a user name;
// a password without a user name is an error.
using Environment = std::function<const char*(const char*)>;
std::optional<Credentials> credentialsFromEnvironment(const Environment& getenv, std::string& error);

} // namespace tarvo::mqtt
