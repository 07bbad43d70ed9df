#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "os/stop_signals.h"
#include "os/utf8_path.h"
#include "sim/receiver_session.h"
#include "sim/simulate_port.h"
#include "tarvo-cli/commands.h"

namespace tarvo::cli {

namespace {

struct SimulateOptions {
    std::string device;
    std::string transcriptPath;
    std::uint64_t seed = 1;
    double rate = 10.0;
    bool fullRate = false;
    std::optional<std::uint64_t> count;
    std::optional<double> duration;
    bool noise = false;
    double nackShare = 0;
};

int runSimulate(const SimulateOptions& options)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> transcript(nullptr, std::fclose);
    if (!options.transcriptPath.empty()) {
        transcript.reset(os::openFile(options.transcriptPath, "wb"));
        if (!transcript) {
            std::cerr << "tarvo-cli: cannot create transcript '" << options.transcriptPath
                      << "': " << std::strerror(errno) << '\n';
            return run::exitFailure;
        }
    }

    sim::OpenedPort opened =
        options.device.empty() ? sim::openPseudoTerminal() : sim::openSimulatorDevice(options.device);
    if (!opened.port) {
        std::cerr << "tarvo-cli: " << opened.error << '\n';
        // Without --device where there are no pseudo-terminals (Windows),
        // the command line is what needs mending.
        return options.device.empty() ? run::exitUsage : run::exitFailure;
    }
    if (options.device.empty()) {
        // The one line on standard output: where to connect.
        std::cout << opened.path << std::endl;
    }
    std::cerr << "tarvo-cli: simulated receiver on " << opened.path << ", waiting for the enable command\n";

    os::installStopRequestHandlers();

    sim::SessionOptions session;
    session.seed = options.seed;
    session.noise = options.noise;
    session.schedule =
        options.fullRate ? sim::SendSchedule::fullRate() : sim::SendSchedule::framesPerSecond(options.rate);
    session.frameCount = options.count;
    session.durationSeconds = options.duration;
    session.module.nackShare = options.nackShare;
    session.module.seed = options.seed;

    bool transcriptFailed = false;
    const auto keep = [&](std::string_view bytes) {
        if (transcript && std::fwrite(bytes.data(), 1, bytes.size(), transcript.get()) != bytes.size())
            transcriptFailed = true;
    };
    const sim::SessionEnd end =
        runReceiverSession(*opened.port, session, keep, [] { return os::stopRequested(); });
    os::stopCompleted();
    if (transcript && std::fflush(transcript.get()) != 0) transcriptFailed = true;
    if (transcriptFailed) {
        std::cerr << "tarvo-cli: cannot write transcript '" << options.transcriptPath << "'\n";
        return run::exitFailure;
    }
    if (end == sim::SessionEnd::PortFailed) {
        std::cerr << "tarvo-cli: " << opened.port->error() << '\n';
        return run::exitFailure;
    }
    return run::exitOk;
}

} // namespace

void addSimulateCommand(CLI::App& app, int& exitCode)
{
    auto options = std::make_shared<SimulateOptions>();
    CLI::App* simulate = app.add_subcommand(
        "simulate",
        "Play a FANET receiver: print a pseudo-terminal's path to connect to and, once the enable command "
        "has arrived there, send realistic traffic");
    simulate
        ->add_option("--device", options->device,
                     "Send on this existing device (a serial port, one end of a socat pair) instead of a "
                     "new pseudo-terminal")
        ->type_name("PATH");
    simulate
        ->add_option("--seed", options->seed, "Traffic from this seed; the same seed sends the same bytes")
        ->type_name("N");
    simulate
        ->add_option("--transcript", options->transcriptPath,
                     "Keep a copy of every byte sent in FILE, and between its lines every frame it was "
                     "given to send, as its #FNT line")
        ->type_name("FILE");
    auto* rate = simulate->add_option("--rate", options->rate, "Frame lines per second (default 10)")
                     ->type_name("FRAMES_PER_SECOND")
                     ->check(CLI::Range(0.01, 1e6));
    auto* fullRate = simulate->add_flag("--full-rate", options->fullRate,
                                        "Fill the 115200 bit/s line: 11,520 bytes a second");
    rate->excludes(fullRate);
    auto* count = simulate->add_option("--count", options->count, "Stop after N frame lines")->type_name("N");
    auto* duration =
        simulate->add_option("--duration", options->duration, "Stop SECONDS after the enable command")
            ->type_name("SECONDS")
            ->check(CLI::Range(0.0, 1e9));
    count->excludes(duration);
    simulate->add_flag("--noise", options->noise,
                       "Mix in malformed input: overlong lines, NULs, CRs, lower-case prefixes, wrong "
                       "lengths, non-hex digits, bytes before the '#'");
    simulate
        ->add_option("--nack-share", options->nackShare,
                     "Answer this share of the acknowledged frames it is given to send with NACK instead "
                     "of ACK (default 0)")
        ->type_name("SHARE")
        ->check(CLI::Range(0.0, 1.0));
    simulate->callback([options, &exitCode] { exitCode = runSimulate(*options); });
}

} // namespace tarvo::cli
