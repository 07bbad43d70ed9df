#include "run/send_session.h"

#include <cmath>
#include <iostream>
#include <string>

#include "fanet/protocol.h"
#include "journal/sent_json.h"
#include "os/stop_signals.h"
#include "receive/line_assembler.h"
#include "receive/log_file.h"
#include "run/exit_status.h"
#include "run/live_run.h"
#include "run/live_sending.h"
#include "run/port_setup.h"
#include "run/report_error.h"
#include "run/write_report.h"
#include "send/reply_feed.h"
#include "send/sender.h"
#include "send/sent_record.h"
#include "serial/serial_link.h"
#include "sources/live_loop.h"
#include "sources/serial_input.h"
#include "utc/clock.h"

namespace tarvo::run {

namespace {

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

} // namespace

int runSendSession(const SendSessionOptions& options, const send::Outgoing& outgoing)
{
    os::installStopRequestHandlers();

    serial::SerialLink link;
    StderrReporter reporter(options.port);
    if (!link.open(options.port, reporter)) return exitFailure;
    if (!options.logPath.empty() && !createLog(options.logPath)) {
        link.close();
        return exitFailure;
    }
    LiveSending::enable(link);

    // A run with the journal alone: send says its own words on standard
    // output.
    LiveOptions live;
    live.format = "none";
    live.journalPath = options.journalPath;
    record::SystemClock clock;
    LiveRun run(live, clock);
    std::string error;
    if (!run.start(error)) {
        reportError(error);
        link.close();
        return run.startFailure();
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
            std::string json;
            journal::appendSentJson(json, send::sentRecordOf(event), clock.now());
            run.journalJson(json);
            if (event.final) {
                status = statusOf(event);
                done = true;
            }
        });
    send::ReplyFeed feed(sender, sources::steadyNowMs);
    run.pipeline().add(feed);
    sender.enqueue(outgoing);

    receive::LineAssembler assembler{options.logPath.empty() ? receive::LogFile()
                                                             : receive::LogFile(options.logPath)};
    if (!options.logPath.empty())
        assembler.log().backlog().setReporter(writeReporter("log", options.logPath));
    assembler.addObserver(run.pipeline());
    sources::SerialInput input(link, options.port, assembler, run.displaySink(), reportError);
    sources::LiveLoop loop(input, run, [&] { return done || os::stopRequested(); });
    loop.everyTick([&sender](sources::SteadyMs now) { sender.tick(now); });
    loop.run();
    assembler.log().retryKept();
    const bool logComplete =
        options.logPath.empty() || reportUnwritten(assembler.log().backlog(), "log", options.logPath);
    const int finished = run.finish(logComplete ? status : exitFailure);
    return done ? finished : exitFailure; // not done: stopped by a signal
}

} // namespace tarvo::run
