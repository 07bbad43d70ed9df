#include <CLI/CLI.hpp>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "live/clock.h"
#include "receive/line_assembler.h"
#include "receive/log_file.h"
#include "serial/serial_link.h"
#include "tools/cli/commands.h"
#include "tools/cli/live_options.h"
#include "tools/cli/live_run.h"
#include "tools/cli/monitor_signals.h"
#include "tools/cli/monitor_source.h"

namespace tarvo::cli {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto tickPeriod = std::chrono::milliseconds(100);
constexpr auto reopenPeriod = std::chrono::seconds(1);

struct MonitorOptions {
    std::string port;
    std::string logPath = "tarvo.log";
    LiveOptions live;
};

// What the window shows in a warning box, on standard error: title, then
// text, then the system's own reason, which the box does not show.
class StderrReporter final : public OpenFailureReporter {
  public:
    explicit StderrReporter(const std::string& port) : port_(port) {}
    void report(const OpenFailure& failure, const std::string& systemReason) override
    {
        std::cerr << "tarvo-cli: " << port_ << ": " << failure.title << '\n'
                  << failure.text << '\n'
                  << "System: " << systemReason << '\n';
    }

  private:
    const std::string& port_;
};

// Retries while the receiver is unplugged fail quietly: the user has been
// told once.
class QuietReporter final : public OpenFailureReporter {
  public:
    void report(const OpenFailure&, const std::string&) override {}
};

int runMonitor(const MonitorOptions& options)
{
    installStopRequestHandlers();

    SerialLink link;
    StderrReporter reporter(options.port);
    if (!link.open(options.port, reporter)) return exitUsage;
    link.sendEnableCommand();

    // The window never reports a log it cannot write; here a log that cannot
    // even be created is an error, not a silently missing file.
    std::FILE* created = std::fopen(options.logPath.c_str(), "wb");
    if (created == nullptr) {
        std::cerr << "tarvo-cli: cannot create log '" << options.logPath << "': " << std::strerror(errno)
                  << '\n';
        link.close();
        return exitUsage;
    }
    std::fclose(created);

    live::SystemClock clock;
    LiveRun run(options.live, clock);
    std::string error;
    if (!run.start(error)) {
        std::cerr << "tarvo-cli: " << error << '\n';
        link.close();
        return exitUsage;
    }
    // Keeps an unfinished line across an unplugged receiver, as across a
    // stop and start of logging in the window.
    LineAssembler assembler{LogFile(options.logPath)};
    assembler.setLineObserver(&run.pipeline());
    FailureNoticingSource source(link);

    auto nextReopen = Clock::now();
    auto tick = [&] {
        assembler.receiveTick(source, run.displaySink());
        run.tick();
        if (!source.takeFailure()) return;
        link.close();
        std::cerr << "tarvo-cli: " << options.port
                  << ": the receiver is gone; trying to reopen the port every second\n";
        nextReopen = Clock::now() + reopenPeriod;
    };

    while (!stopRequested() && !run.outputFailed() && !run.quitRequested()) {
        if (link.isOpen()) {
            tick();
        } else if (Clock::now() >= nextReopen) {
            QuietReporter quiet;
            if (link.open(options.port, quiet)) {
                std::cerr << "tarvo-cli: " << options.port << ": the receiver is back\n";
                link.sendEnableCommand();
                tick();
            } else {
                nextReopen += reopenPeriod;
            }
        }
        // Consumers go on while the receiver is unplugged: the table ages
        // its entries, takes keys and shows the warning.
        if (!link.isOpen()) run.tick();
        std::this_thread::sleep_for(tickPeriod);
    }

    // What has arrived by now still reaches the log.
    if (link.isOpen() && !run.outputFailed()) tick();
    if (link.isOpen()) link.close();
    run.finish();
    const bool outputFailed = std::fflush(stdout) != 0 || run.outputFailed();
    stopCompleted();
    if (outputFailed) {
        run.reportFailure();
        return exitFailure;
    }
    return exitOk;
}

} // namespace

void addMonitorCommand(CLI::App& app, int& exitCode)
{
    auto options = std::make_shared<MonitorOptions>();
    CLI::App* monitor = app.add_subcommand(
        "monitor",
        "Receive from a FANET receiver on a serial port: log every line and print the decoded frames "
        "until Ctrl-C");
    monitor->add_option("PORT", options->port, "The serial port, e.g. /dev/ttyUSB0 or COM3 (see 'ports')")
        ->required();
    monitor->add_option("--log", options->logPath, "Write every received line to FILE, emptied first")
        ->type_name("FILE")
        ->capture_default_str();
    addLiveOptions(*monitor, options->live);
    monitor->callback([options, &exitCode] { exitCode = runMonitor(*options); });
}

} // namespace tarvo::cli
