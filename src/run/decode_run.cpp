#include "run/file_commands.h"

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
#include "run/display_output.h"
#include "run/exit_status.h"
#include "run/file_inputs.h"
#include "run/port_setup.h"
#include "run/report_error.h"
#include "run/write_report.h"
#include "sources/input_files.h"
#include "sources/received_lines.h"
#include "utc/clock.h"

namespace tarvo::run {

int runDecode(const DecodeOptions& options)
{
    sources::InputSequence inputs;
    if (!openFileInputs(inputs, options.inputs, options.raw)) return exitFailure;

    receive::LogFile log;
    if (!options.logPath.empty()) {
        if (!createLog(options.logPath)) return exitFailure;
        log.setPath(options.logPath);
        log.backlog().setReporter(writeReporter("log", options.logPath));
    }

    const bool json = options.format == "json";
    const OutputMode mode = options.bytes && !json ? OutputMode::Bytes : OutputMode::Text;
    prepareStandardOutput(mode);
    std::unique_ptr<StreamSink> text;
    display::NoDisplayLines noDisplay;
    if (!json) text = std::make_unique<StreamSink>(stdout, mode);
    display::DisplaySink& display = text ? static_cast<display::DisplaySink&>(*text) : noDisplay;

    record::SystemClock clock; // not read: every line is given with its own time or none
    record::Pipeline pipeline(clock);
    std::unique_ptr<journal::JsonLinesOutput> records;
    if (json) {
        records = std::make_unique<journal::JsonLinesOutput>(stdout, journal::JsonLinesOutput::Flush::Blocks);
        pipeline.add(*records);
    }

    receive::LineAssembler assembler(log);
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

} // namespace tarvo::run
