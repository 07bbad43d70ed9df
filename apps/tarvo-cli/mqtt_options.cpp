#include "tarvo-cli/options.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <system_error>

#include "os/utf8_path.h"

namespace tarvo::cli {

namespace {

// CLI::ExistingFile, with the name taken as UTF-8: CLI11 asks Windows in the
// ANSI code page, where a name in another script is not found.
const CLI::Validator existingFile(
    [](std::string& name) -> std::string {
        std::error_code ec;
        const std::filesystem::path path = os::pathFromUtf8(name, ec);
        const std::filesystem::file_status status =
            ec ? std::filesystem::file_status() : std::filesystem::status(path, ec);
        if (ec || !std::filesystem::exists(status)) return "File does not exist: " + name;
        if (std::filesystem::is_directory(status)) return "File is actually a directory: " + name;
        return {};
    },
    "FILE");

} // namespace

void addMqttOptions(CLI::App& command, run::MqttOptions& options, bool merge)
{
    command
        .add_option(
            "--mqtt", options.url,
            merge ? "Read the stations' records from this MQTT broker (mqtt://HOST[:PORT], mqtts:// for TLS)"
                  : "Publish every record and the station's status to this MQTT broker "
                    "(mqtt://HOST[:PORT], mqtts:// for TLS; Linux and macOS)")
        ->type_name("URL")
        ->check(run::checkBrokerUrl);
    command
        .add_option("--mqtt-ca", options.caFile,
                    "Check the broker's TLS certificate against this CA (mqtts://)")
        ->type_name("FILE")
        ->check(run::checkMqttAvailable)
        ->check(existingFile);
    command
        .add_option(
            "--mqtt-credentials", options.credentialsFile,
            "The broker's user name (first line) and password (second line); else TARVO_MQTT_USER and "
            "TARVO_MQTT_PASSWORD from the environment")
        ->type_name("FILE")
        ->check(run::checkMqttAvailable)
        ->check(existingFile);
    command
        .add_option("--station-id", options.stationId,
                    merge
                        ? "Name this merge to the broker (default: the host name)"
                        : "Publish as this station: letters, digits, '.', '_', '-' (default: the host name)")
        ->type_name("ID")
        ->check(run::checkStationId);
    if (!merge) {
        command
            .add_option("--mqtt-queue", options.queue,
                        "Keep up to N records for the broker while it is away; then the oldest are dropped")
            ->type_name("N")
            ->check(CLI::Range(std::size_t{1}, std::size_t{10'000'000}))
            ->check(run::checkMqttAvailable)
            ->capture_default_str();
    }
    // For tests: the reconnect pause (first, max) and the status interval, in ms.
    command.add_option("--mqtt-timing", options.timingMs)
        ->delimiter(',')
        ->expected(3)
        ->check(CLI::Range(1, 3600000))
        ->group("");
}

} // namespace tarvo::cli
