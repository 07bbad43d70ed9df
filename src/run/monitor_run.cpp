#include "run/live_commands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "daily/daily_files.h"
#include "health/station_status.h"
#include "os/service_notify.h"
#include "os/stop_signals.h"
#include "receive/line_assembler.h"
#include "receive/log_file.h"
#include "run/exit_status.h"
#include "run/live_run.h"
#include "run/live_sending.h"
#include "run/port_setup.h"
#include "run/report_error.h"
#include "run/write_report.h"
#include "serial/serial_link.h"
#include "sources/serial_input.h"
#include "utc/clock.h"

namespace tarvo::run {

int runMonitor(const MonitorOptions& options)
{
    std::string error;
    if (options.broadcasts.httpSend && !options.live.http) {
        reportError("--http-send needs --http: messages are sent from the live map's page");
        return exitUsage;
    }
    if (!LiveSending::check(options.broadcasts, error)) {
        reportError(error);
        return exitUsage;
    }
    os::installStopRequestHandlers();

    serial::SerialLink link;
    StderrReporter reporter(options.port);
    // A receiver not plugged in yet is waited for quietly; any other failure
    // is said as without --wait-for-port.
    reporter.setQuiet(options.waitForPort);
    bool waiting = false;
    if (!link.open(options.port, reporter)) {
        if (!options.waitForPort) return exitFailure;
        if (reporter.portMissing()) {
            waiting = true;
        } else {
            reporter.setQuiet(false); // said now, as without the option
            if (!link.open(options.port, reporter)) return exitFailure;
        }
    }
    if (options.broadcasts.any()) {
        LiveSending::enable(link);
    } else {
        link.sendEnableCommand();
    }

    // Daily logs are only added to, as daily journals are.
    std::optional<record::DailyLog> dailyLog;
    if (!options.logDir.empty()) {
        dailyLog.emplace(options.logDir, options.live.keepDays);
        if (!dailyLog->prepare(error)) {
            reportError(error);
            link.close();
            return exitFailure;
        }
    } else if (!createLog(options.logPath)) {
        link.close();
        return exitFailure;
    }

    record::SystemClock clock;
    // Outlives the run: the map's server, which hands it messages, stops first.
    std::unique_ptr<LiveSending> sending;
    // The weather gateway reads the station's own weather from the file it broadcasts.
    LiveOptions live = options.live;
    live.ownWeatherFile = options.broadcasts.weatherFile;
    LiveRun liveRun(live, clock);
    if (options.broadcasts.any()) {
        sending = LiveSending::make(options.broadcasts, options.live.station, link, liveRun, error);
        if (!sending) {
            reportError(error);
            link.close();
            return exitUsage;
        }
        if (options.broadcasts.httpSend)
            liveRun.setSendHandler(
                [&sending = *sending](const http::SendRequest& request) { return sending.submit(request); },
                options.broadcasts.tokenFile);
    }
    if (!liveRun.start(error)) {
        reportError(error);
        link.close();
        return liveRun.startFailure();
    }
    // At a glance, in the system journal too: what this station does. Not
    // under --table, whose status row would keep it in place of the keys' help.
    if (!options.live.table)
        reportError("monitor on " + options.port + (waiting ? " (not there yet)" : "") + ": " +
                    (dailyLog ? "log folder " + options.logDir : "log " + options.logPath) + ", " +
                    liveRun.describe());
    receive::LineAssembler assembler{dailyLog ? receive::LogFile() : receive::LogFile(options.logPath)};
    assembler.log().backlog().setReporter(writeReporter("log", options.logPath));
    // A daily log takes each line from the pipeline, with its record's time.
    if (dailyLog) {
        dailyLog->backlog().setReporter(
            writeReporter("log", [&log = *dailyLog] { return log.currentPath(); }));
        liveRun.pipeline().setLineLog(&*dailyLog);
    }
    const receive::WriteBacklog& logKept = dailyLog ? dailyLog->backlog() : assembler.log().backlog();
    assembler.addObserver(liveRun.pipeline());
    sources::SerialInput input(link, options.port, assembler, liveRun.displaySink(), reportError);
    input.setSilenceReopen(static_cast<sources::SteadyMs>(options.silenceReopenMin * 60'000));
    if (waiting) input.awaitReceiver();
    liveRun.setInputStatus([&input, &logKept](health::StationStatus& status) {
        status.input = input.port();
        status.inputState = input.portOpen() ? "open" : "closed";
        status.inputLost = input.lost();
        status.inputSilenceReopens = input.silenceReopens();
        status.files["log"] = {logKept.keptRecords(), logKept.droppedRecords()};
    });
    // The table and the map go on while the receiver is unplugged: the loop
    // ticks them whatever the port does.
    sources::LiveLoop loop(input, liveRun, os::stopRequested);
    if (sending) {
        input.setEnable([&link] { LiveSending::enable(link); });
        sending->attach(liveRun.pipeline(), loop);
    }
    // The assembler retries the log's kept lines before each read; a daily
    // log is given its lines by the pipeline, and retried here.
    if (dailyLog)
        loop.everyTick([&log = *dailyLog](sources::SteadyMs) {
            if (log.backlog().keptRecords() > 0) log.retryKept();
        });
    // Under systemd: ready once every consumer runs (the port open, or
    // waited for); alive as long as the loop goes round (a hung loop is
    // restarted).
    os::ServiceNotifier service;
    if (service.watchdogIntervalMs() > 0) {
        loop.everyTick([&service, next = sources::SteadyMs{0}](sources::SteadyMs now) mutable {
            if (now < next) return;
            service.watchdog();
            next = now + service.watchdogIntervalMs();
        });
    }
    // What `systemctl status` shows: the receiver heard, or waited for.
    loop.everyTick([&service, &input, open = std::optional<bool>()](sources::SteadyMs) mutable {
        if (open == input.portOpen()) return;
        open = input.portOpen();
        service.status((*open ? "receiving from " : "waiting for ") + input.port());
    });
    // Running also while the receiver is waited for: it is no failure to
    // restart for.
    service.ready();
    loop.run();
    service.stopping();
    // A last try for log lines kept while the file could not be written.
    assembler.log().retryKept();
    if (dailyLog) dailyLog->retryKept();
    const bool logComplete = reportUnwritten(logKept, "log", dailyLog ? options.logDir : options.logPath);
    return liveRun.finish(logComplete ? exitOk : exitFailure);
}

} // namespace tarvo::run
