#include <CLI/CLI.hpp>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "journal/json_lines_output.h"
#include "receive/line_assembler.h"
#include "receive/log_file.h"
#include "record/pipeline.h"
#include "send/reply_feed.h"
#include "send/sender.h"
#include "send/sent_record.h"
#include "serial/serial_link.h"
#include "site/station.h"
#include "sources/live_loop.h"
#include "sources/serial_input.h"
#include "tarvo-cli/commands.h"
#include "tarvo-cli/monitor_signals.h"
#include "tarvo-cli/port_setup.h"
#include "tarvo-cli/write_report.h"
#include "utc/clock.h"

namespace tarvo::cli {

namespace {

// Exit statuses of send besides 0, 1 (the module refused: ERR) and 2.
constexpr int exitNotAcknowledged = 3; // NACK, or no ACK in time
constexpr int exitNoAnswer = 4;        // the module did not answer in time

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

// The send command's outputs: nothing to show, only the records' ticks.
class SendOutputs final : public sources::LiveOutputs {
  public:
    explicit SendOutputs(record::Pipeline& pipeline) : pipeline_(pipeline) {}
    void tick() override { pipeline_.tick(); }
    bool failed() const override { return false; }
    bool quitRequested() const override { return false; }

  private:
    record::Pipeline& pipeline_;
};

int statusOf(const send::Event& event)
{
    switch (event.outcome) {
    case send::Outcome::Accepted:
    case send::Outcome::Acknowledged:
        return exitOk;
    case send::Outcome::Refused:
    case send::Outcome::NotWritten:
        return exitFailure;
    case send::Outcome::NotAcknowledged:
    case send::Outcome::NoAcknowledgement:
        return exitNotAcknowledged;
    case send::Outcome::NoAnswer:
        return exitNoAnswer;
    }
    return exitFailure;
}

void tell(const send::Event& event, const std::string& port, double timeoutSeconds)
{
    const std::string to = event.outgoing->to ? fanet::formatAddress(*event.outgoing->to) : "";
    switch (event.outcome) {
    case send::Outcome::Accepted:
        std::cout << "the module took the " << event.outgoing->what
                  << (event.final ? "" : "; waiting for the acknowledgement") << std::endl;
        break;
    case send::Outcome::Acknowledged:
        std::cout << to << " acknowledged the " << event.outgoing->what << std::endl;
        break;
    case send::Outcome::NotAcknowledged:
        reportError(to + " did not acknowledge the " + event.outgoing->what + " (the module answered " +
                    event.detail + ")");
        break;
    case send::Outcome::NoAcknowledgement:
        reportError("no acknowledgement from " + to + " was reported within " +
                    std::to_string(static_cast<int>(std::ceil(timeoutSeconds * 3))) + " s");
        break;
    case send::Outcome::Refused:
        reportError("the module refused the " + event.outgoing->what + ": " + event.detail);
        break;
    case send::Outcome::NoAnswer:
        reportError("the module on " + port + " did not answer within " +
                    std::to_string(static_cast<int>(std::ceil(timeoutSeconds))) + " s");
        break;
    case send::Outcome::NotWritten:
        reportError("cannot write the command to " + port);
        break;
    }
}

int runSend(const SendOptions& options, const std::variant<send::Outgoing, send::Refusal>& built)
{
    if (const auto* refusal = std::get_if<send::Refusal>(&built)) {
        reportError("not sent: " + refusal->text);
        return exitUsage;
    }
    const send::Outgoing& outgoing = std::get<send::Outgoing>(built);
    installStopRequestHandlers();

    SerialLink link;
    StderrReporter reporter(options.port);
    if (!link.open(options.port, reporter)) return exitFailure;
    if (!options.logPath.empty() && !createLog(options.logPath)) {
        link.close();
        return exitFailure;
    }
    // The radio on, with LF alone: a CR would spoil the next command.
    link.writeCommand("#DGP 1\n");

    record::SystemClock clock;
    record::Pipeline pipeline(clock);
    journal::FilePtr journalFile;
    std::unique_ptr<journal::JsonLinesOutput> journal;
    if (!options.journalPath.empty()) {
        std::string error;
        journalFile = journal::openJournal(options.journalPath, error);
        if (!journalFile) {
            reportError(error);
            link.close();
            return exitFailure;
        }
        journal = std::make_unique<journal::JsonLinesOutput>(journalFile.get(),
                                                             journal::JsonLinesOutput::Flush::EveryLine);
        journal->backlog().setReporter(writeReporter("journal", options.journalPath));
        pipeline.add(*journal);
    }
    send::Sender::Options senderOptions;
    senderOptions.replyTimeoutMs = static_cast<send::SteadyMs>(options.timeoutSeconds * 1000);
    senderOptions.ackTimeoutMs = senderOptions.replyTimeoutMs * 3;
    int status = exitOk;
    bool done = false;
    send::Sender sender(
        senderOptions, [&link](std::string_view command) { return link.writeCommand(command); },
        [&](const send::Event& event) {
            tell(event, options.port, options.timeoutSeconds);
            if (journal) {
                std::string json;
                journal::appendSentJson(json, send::sentRecordOf(event), clock.now());
                journal->writeJson(json);
            }
            if (event.final) {
                status = statusOf(event);
                done = true;
            }
        });
    send::ReplyFeed feed(sender, sources::steadyNowMs);
    pipeline.add(feed);
    sender.enqueue(outgoing);

    LineAssembler assembler{options.logPath.empty() ? LogFile() : LogFile(options.logPath)};
    if (!options.logPath.empty())
        assembler.log().backlog().setReporter(writeReporter("log", options.logPath));
    assembler.addObserver(pipeline);
    NoDisplayLines noDisplay;
    sources::SerialInput input(link, options.port, assembler, noDisplay, reportError);
    SendOutputs outputs(pipeline);
    sources::LiveLoop loop(input, outputs, [&] { return done || stopRequested(); });
    loop.everyTick([&sender](sources::SteadyMs now) { sender.tick(now); });
    loop.run();
    assembler.log().retryKept();
    const bool logComplete =
        options.logPath.empty() || reportUnwritten(assembler.log().backlog(), "log", options.logPath);
    const bool journalComplete =
        !journal || (journal->flush(), reportUnwritten(journal->backlog(), "journal", options.journalPath));
    stopCompleted();
    if (!done) return exitFailure; // stopped by a signal
    return logComplete && journalComplete ? status : exitFailure;
}

} // namespace

void addSendCommand(CLI::App& app, int& exitCode)
{
    auto options = std::make_shared<SendOptions>();
    CLI::App* send = app.add_subcommand(
        "send", "Have the FANET module on a serial port send one frame: a message, the station's name or its "
                "weather; wait for the module's answer");
    send->require_subcommand(1);
    send->add_option("PORT", options->port, "The serial port, e.g. /dev/ttyUSB0 or COM3 (see 'ports')")
        ->required();
    send->add_option("--log", options->logPath, "Write every line received meanwhile to FILE, emptied first")
        ->type_name("FILE");
    send->add_option("--journal", options->journalPath,
                     "Append the lines received meanwhile and the frame sent, with the module's answer, "
                     "to FILE as JSON records (docs/json.md)")
        ->type_name("FILE");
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
                reportError("--to: '" + options->to + "' is not an address such as 11:1FE3");
                exitCode = exitUsage;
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
            reportError("--station: " + error);
            exitCode = exitUsage;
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
