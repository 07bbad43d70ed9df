#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "journal/json_lines_output.h"
#include "receive/line_assembler.h"
#include "record/clock.h"
#include "record/pipeline.h"
#include "run/display_output.h"
#include "run/file_inputs.h"
#include "run/port_setup.h"
#include "run/write_report.h"
#include "sources/input_files.h"
#include "sources/received_lines.h"
#include "tarvo-cli/commands.h"
#include "tarvo-cli/options.h"

namespace tarvo::cli {

namespace {

struct DecodeOptions {
    std::vector<std::string> inputs;
    std::string logPath;
    bool raw = false;
    bool bytes = false;
    std::string format = "text"; // text | json
};

int runDecode(const DecodeOptions& options)
{
    sources::InputSequence inputs;
    if (!run::openFileInputs(inputs, options.inputs, options.raw)) return run::exitFailure;

    LogFile log;
    if (!options.logPath.empty()) {
        if (!run::createLog(options.logPath)) return run::exitFailure;
        log.setPath(options.logPath);
        log.backlog().setReporter(run::writeReporter("log", options.logPath));
    }

    const bool json = options.format == "json";
    const run::OutputMode mode = options.bytes && !json ? run::OutputMode::Bytes : run::OutputMode::Text;
    run::prepareStandardOutput(mode);
    std::unique_ptr<run::StreamSink> text;
    NoDisplayLines noDisplay;
    if (!json) text = std::make_unique<run::StreamSink>(stdout, mode);
    DisplaySink& display = text ? static_cast<DisplaySink&>(*text) : noDisplay;

    record::SystemClock clock; // not read: every line is given with its own time or none
    record::Pipeline pipeline(clock);
    std::unique_ptr<journal::JsonLinesOutput> records;
    if (json) {
        records = std::make_unique<journal::JsonLinesOutput>(stdout, journal::JsonLinesOutput::Flush::Blocks);
        pipeline.add(*records);
    }

    LineAssembler assembler(log);
    sources::ReceivedLines lines(assembler, display, json ? &pipeline : nullptr,
                                 sources::ReceivedLines::BytesTimed::Never);
    sources::BadLines bad(run::reportError);
    if (!inputs.readAll(lines, bad)) {
        run::reportError(inputs.error());
        return run::exitFailure;
    }
    const bool recordsWritten = !records || records->flush();
    if (!recordsWritten || std::fflush(stdout) != 0 || (text && text->failed())) {
        const int reason = records && records->error() != 0 ? records->error()
                           : text && text->error() != 0     ? text->error()
                                                            : errno;
        run::reportError(std::string("cannot write to standard output: ") + std::strerror(reason));
        return run::exitFailure;
    }
    assembler.log().retryKept();
    if (!run::reportUnwritten(assembler.log().backlog(), "log", options.logPath)) return run::exitFailure;
    return bad.total() > 0 ? run::exitFailure : run::exitOk;
}

} // namespace

void addDecodeCommand(CLI::App& app, int& exitCode)
{
    auto options = std::make_shared<DecodeOptions>();
    CLI::App* decode = app.add_subcommand(
        "decode", "Decode logs written by Tarvo, captures of a receiver's bytes, or journals, into display "
                  "lines or JSON records");
    decode
        ->add_option("INPUT", options->inputs,
                     "The files or folders to decode, in time order (see the manual), or - for standard "
                     "input")
        ->required()
        ->type_name("FILE");
    addRawFlag(*decode, options->raw,
               "INPUT is a capture of the receiver's bytes, fed unchanged (default: a Tarvo log, whose "
               "CR LF line ends are undone)");
    addBytesFlag(*decode, options->bytes);
    addFormatOption(
        *decode, options->format,
        "Display lines (text) or one JSON object per '#' line (json, see docs/json.md). A journal "
        "(first byte that is not white space '{') is recognised whatever --raw says");
    addLogOption(*decode, options->logPath, "Also write the log records to FILE, emptied first");
    decode->callback([options, &exitCode] { exitCode = runDecode(*options); });
}

} // namespace tarvo::cli
