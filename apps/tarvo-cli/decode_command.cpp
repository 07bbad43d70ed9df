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
#include "record/pipeline.h"
#include "sources/input_files.h"
#include "sources/received_lines.h"
#include "tarvo-cli/commands.h"
#include "tarvo-cli/display_output.h"
#include "tarvo-cli/file_inputs.h"
#include "tarvo-cli/write_report.h"
#include "utc/clock.h"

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
    if (!openFileInputs(inputs, options.inputs, options.raw)) return exitFailure;

    LogFile log;
    if (!options.logPath.empty()) {
        // The window never reports a log it cannot write; here a log that
        // cannot even be created is an error, not a silently empty file.
        std::FILE* probe = std::fopen(options.logPath.c_str(), "wb");
        if (!probe) {
            reportError("cannot create log '" + options.logPath + "': " + std::strerror(errno));
            return exitFailure;
        }
        std::fclose(probe);
        log.setPath(options.logPath);
        log.backlog().setReporter(writeReporter("log", options.logPath));
    }

    const bool json = options.format == "json";
    const OutputMode mode = options.bytes && !json ? OutputMode::Bytes : OutputMode::Text;
    prepareStandardOutput(mode);
    std::unique_ptr<StreamSink> text;
    NoDisplayLines noDisplay;
    if (!json) text = std::make_unique<StreamSink>(stdout, mode);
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
    sources::BadLines bad(reportError);
    if (!inputs.readAll(lines, bad)) {
        reportError(inputs.error());
        return exitFailure;
    }
    const bool recordsWritten = !records || records->flush();
    if (!recordsWritten || std::fflush(stdout) != 0 || (text && text->failed())) {
        const int reason = records && records->error() != 0 ? records->error()
                           : text && text->error() != 0     ? text->error()
                                                            : errno;
        reportError(std::string("cannot write to standard output: ") + std::strerror(reason));
        return exitFailure;
    }
    assembler.log().retryKept();
    if (!reportUnwritten(assembler.log().backlog(), "log", options.logPath)) return exitFailure;
    return bad.total() > 0 ? exitFailure : exitOk;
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
    decode->add_flag("--raw", options->raw,
                     "INPUT is a capture of the receiver's bytes, fed unchanged (default: a Tarvo log, whose "
                     "CR LF line ends are undone)");
    decode->add_flag("--bytes", options->bytes,
                     "Write the display lines' bytes unchanged (Windows-1252), each followed by LF");
    decode
        ->add_option(
            "--format", options->format,
            "Display lines (text) or one JSON object per '#' line (json, see docs/json.md). A journal "
            "(first byte that is not white space '{') is recognised whatever --raw says")
        ->check(CLI::IsMember({"text", "json"}))
        ->capture_default_str();
    decode->add_option("--log", options->logPath, "Also write the log records to FILE, emptied first")
        ->type_name("FILE");
    decode->callback([options, &exitCode] { exitCode = runDecode(*options); });
}

} // namespace tarvo::cli
