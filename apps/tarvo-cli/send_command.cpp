#include <CLI/CLI.hpp>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "fanet/protocol.h"
#include "run/send_session.h"
#include "send/outgoing.h"
#include "site/station.h"
#include "tarvo-cli/commands.h"
#include "tarvo-cli/options.h"

namespace tarvo::cli {

namespace {

struct SendOptions {
    std::string port;
    std::string logPath;
    std::string journalPath;
    double timeoutSeconds = 5;
    // message
    std::string to;
    bool ack = false;
    std::string text;
    // name
    std::string name;
    // weather
    double windDir = 0;
    double windKmh = 0;
    double gustKmh = 0;
    std::optional<double> tempC;
    std::optional<double> humidityPct;
    std::optional<double> pressureHpa;
    std::string station;
};

int runSend(const SendOptions& options, const std::variant<send::Outgoing, send::Refusal>& built)
{
    if (const auto* refusal = std::get_if<send::Refusal>(&built)) {
        run::reportError("not sent: " + refusal->text);
        return run::exitUsage;
    }
    return run::runSendSession({options.port, options.logPath, options.journalPath, options.timeoutSeconds},
                               std::get<send::Outgoing>(built));
}

} // namespace

void addSendCommand(CLI::App& app, int& exitCode)
{
    auto options = std::make_shared<SendOptions>();
    CLI::App* send = app.add_subcommand(
        "send", "Have the FANET module on a serial port send one frame: a message, the station's name or its "
                "weather; wait for the module's answer");
    send->require_subcommand(1);
    addPortArgument(*send, options->port);
    addLogOption(*send, options->logPath, "Write every line received meanwhile to FILE, emptied first");
    addJournalOption(*send, options->journalPath,
                     "Append the lines received meanwhile and the frame sent, with the module's answer, "
                     "to FILE as JSON records (docs/json.md)");
    send->add_option("--timeout", options->timeoutSeconds,
                     "Wait this long for the module's answer (default 5; three times as long for an "
                     "acknowledgement)")
        ->type_name("SECONDS")
        ->check(CLI::Range(0.1, 3600.0));

    CLI::App* message = send->add_subcommand("message", "A text message, to everyone or to one station");
    message->add_option("--to", options->to, "To this station only, e.g. 11:1FE3")->type_name("MM:DDDD");
    message->add_flag("--ack", options->ack, "Ask the addressee to acknowledge (needs --to)");
    message->add_option("TEXT", options->text, "The message (UTF-8, sent as Windows-1252, at most 126 bytes)")
        ->required();
    message->callback([options, &exitCode] {
        std::optional<fanet::Address> to;
        if (!options->to.empty()) {
            to = fanet::parseAddress(options->to);
            if (!to) {
                run::reportError("--to: '" + options->to + "' is not an address such as 11:1FE3");
                exitCode = run::exitUsage;
                return;
            }
        }
        exitCode = runSend(*options, send::messageFrame(options->text, to, options->ack));
    });

    CLI::App* name = send->add_subcommand("name", "The station's name, to everyone");
    name->add_option("TEXT", options->name, "The name (UTF-8, sent as Windows-1252, at most 127 bytes)")
        ->required();
    name->callback([options, &exitCode] { exitCode = runSend(*options, send::nameFrame(options->name)); });

    CLI::App* weather = send->add_subcommand("weather", "The station's weather, to everyone");
    weather->add_option("--wind-dir", options->windDir, "Where the wind comes from, degrees")
        ->type_name("DEGREES")
        ->required()
        ->check(CLI::Range(0.0, 360.0));
    weather->add_option("--wind-kmh", options->windKmh, "Wind speed")
        ->type_name("KMH")
        ->required()
        ->check(CLI::Range(0.0, 127.0));
    weather->add_option("--gust-kmh", options->gustKmh, "Gusts")
        ->type_name("KMH")
        ->required()
        ->check(CLI::Range(0.0, 127.0));
    weather->add_option("--temp-c", options->tempC, "Temperature")
        ->type_name("CELSIUS")
        ->check(CLI::Range(-64.0, 63.5));
    weather->add_option("--humidity-pct", options->humidityPct, "Relative humidity")
        ->type_name("PERCENT")
        ->check(CLI::Range(0.0, 100.0));
    weather->add_option("--pressure-hpa", options->pressureHpa, "Air pressure at sea level")
        ->type_name("HPA")
        ->check(CLI::Range(430.0, 6983.5));
    weather->add_option("--station", options->station, "Where the station stands")
        ->type_name("LAT,LON")
        ->required();
    weather->callback([options, &exitCode] {
        std::string error;
        const auto station = record::parseStation(options->station, error);
        if (!station) {
            run::reportError("--station: " + error);
            exitCode = run::exitUsage;
            return;
        }
        fanet::ServiceReport report;
        report.latitude = station->lat_deg;
        report.longitude = station->lon_deg;
        report.windHeadingDegrees = options->windDir;
        report.windKmh = options->windKmh;
        report.gustsKmh = options->gustKmh;
        report.temperatureCelsius = options->tempC;
        report.humidityPercent = options->humidityPct;
        report.pressureHpa = options->pressureHpa;
        exitCode = runSend(*options, send::weatherFrame(report));
    });
}

} // namespace tarvo::cli
