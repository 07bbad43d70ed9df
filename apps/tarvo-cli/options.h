#pragma once

#include <string>

#include "run/live_options.h"
#include "run/live_sending.h"
#include "run/mqtt_options.h"

namespace CLI {
class App;
class Option;
} // namespace CLI

namespace tarvo::cli {

// Adds the live options to a live source's subcommand; `publishMqtt` false
// leaves out the publishing MQTT options (merge reads from a broker).
void addLiveOptions(CLI::App& command, run::LiveOptions& options, bool publishMqtt = true);

// Adds --station-name, --weather-file, --max-sends-per-min, --http-send and
// --http-send-token-file to `command`.
void addBroadcastOptions(CLI::App& command, run::BroadcastOptions& options);

// The MQTT options shared by live sources and merge. `merge` describes
// --mqtt as the broker to read from rather than to publish to.
void addMqttOptions(CLI::App& command, run::MqttOptions& options, bool merge);

// Options that several commands take, each declared once; `help` says what
// it does for the command at hand.
CLI::Option* addPortArgument(CLI::App& command, std::string& port);
CLI::Option* addLogOption(CLI::App& command, std::string& path, const std::string& help);
CLI::Option* addJournalOption(CLI::App& command, std::string& path, const std::string& help);
CLI::Option* addBytesFlag(CLI::App& command, bool& bytes);
CLI::Option* addFormatOption(CLI::App& command, std::string& format, const std::string& help);
CLI::Option* addRawFlag(CLI::App& command, bool& raw, const std::string& help);

} // namespace tarvo::cli
