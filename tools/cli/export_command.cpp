/*
 * Runs the export subcommand. It checks the options and builds the filter, opens the input and
 * output, and sends each record through a live::Pipeline whose only consumer is a TrackCollector.
 * It then writes what was collected as GPX or KML through an XmlWriter, and prints a summary on
 * standard error. Journals go through readJournal with their times. A log or a --raw capture goes
 * through a LineAssembler whose completed lines reach the pipeline without times, so a time filter
 * is refused for them. Usage and input problems return exitUsage; a failed write returns
 * exitFailure.
 */
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "export/gpx_export.h"
#include "export/kml_export.h"
#include "export/track_collector.h"
#include "journal/journal_line.h"
#include "live/clock.h"
#include "live/iso_time.h"
#include "live/pipeline.h"
#include "receive/line_assembler.h"
#include "sources/stream_input.h"
#include "tools/cli/commands.h"
#include "tools/cli/display_output.h"
#include "tools/cli/file_byte_source.h"

namespace tarvo::cli {

namespace {

// CLI11 fills these fields. An output of "-" means standard output, and runExport requires exactly
// one of gpx and kml. Empty from or to strings leave that end of the time range open.
struct ExportOptions {
    std::string input;
    std::string output = "-";
    bool gpx = false;
    bool kml = false;
    bool raw = false;
    std::vector<std::string> only;
    std::string from;
    std::string to;
};

// The assembler must be given a display sink, but export only uses the completed lines reported to
// the observer, so this sink drops the display lines.
class NullSink final : public DisplaySink {
  public:
    void addLine(const DisplayLine&) override {}
};

// A log or a capture carries no times: its lines go to the pipeline without.
class UntimedLines final : public LineObserver {
  public:
    explicit UntimedLines(live::Pipeline& pipeline) : pipeline_(pipeline) {}
    void lineCompleted(const ReceivedLine& line) override
    {
        // The line is sent without its line end; a time of nullopt tells the pipeline that the
        // record has no time of its own.
        pipeline_.dispatch(live::withoutLineEnd(line.view()), std::nullopt);
    }

  private:
    live::Pipeline& pipeline_;
};

// Always returns false, so a bool function can report the problem and fail in one step: return
// usageError(...).
bool usageError(const std::string& text)
{
    std::cerr << "tarvo-cli: export: " << text << '\n';
    return false;
}

// Fails on the first bad value and leaves the filter partly filled. The caller then stops, so that
// partial filter is never used. A from time equal to the to time is accepted and selects a single
// instant.
bool buildFilter(const ExportOptions& options, exporter::ExportFilter& filter)
{
    for (const std::string& text : options.only) {
        const auto address = fanet::parseAddress(text);
        if (!address) return usageError("--only: '" + text + "' is not an address MM:DDDD (hex)");
        filter.only.push_back(*address);
    }
    if (!options.from.empty()) {
        filter.from = live::parseIsoTime(options.from);
        if (!filter.from)
            return usageError("--from: '" + options.from + "' is not a UTC time like 2026-12-13T15:54:03Z");
    }
    if (!options.to.empty()) {
        filter.to = live::parseIsoTime(options.to);
        if (!filter.to)
            return usageError("--to: '" + options.to + "' is not a UTC time like 2026-12-13T15:54:03Z");
    }
    if (filter.from && filter.to && *filter.from > *filter.to) return usageError("--from is after --to");
    return true;
}

// Reads a journal's entries into the pipeline; bad lines are reported and
// skipped (a journal cut off by a crash ends in half a line).
void readJournal(sources::StreamInput& input, live::Pipeline& pipeline, const std::string& shownName)
{
    // Only the first five bad lines are reported one by one. With 8 bad lines, for example, five
    // messages are printed and then "8 lines skipped in all".
    constexpr int reportedErrors = 5;
    std::string line;
    std::string error;
    bool cut = false;
    std::uint64_t number = 0;
    std::uint64_t bad = 0;
    while (input.nextLine(line, cut)) {
        ++number;
        // Empty lines and lines of only spaces or tabs are skipped without being counted as bad,
        // but they still advance the line number that the messages report.
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        // A line that StreamInput had to cut off is not parsed at all; it is reported as "line too
        // long" instead of with a parse error.
        const auto entry = cut ? std::nullopt : journal::readJournalLine(line, error);
        if (!entry) {
            if (++bad <= reportedErrors)
                std::cerr << "tarvo-cli: " << shownName << ':' << number << ": skipped, "
                          << (cut ? std::string("line too long") : error) << '\n';
            continue;
        }
        pipeline.dispatch(entry->line, entry->time);
    }
    if (bad > reportedErrors)
        std::cerr << "tarvo-cli: " << shownName << ": " << bad << " lines skipped in all\n";
}

int runExport(const ExportOptions& options)
{
    // A single test covers both bad cases: neither flag given and both flags given.
    if (options.gpx == options.kml) {
        usageError("say which format to write: --gpx or --kml");
        return exitUsage;
    }
    exporter::ExportFilter filter;
    if (!buildFilter(options, filter)) return exitUsage;

    const bool fromStdin = options.input == "-";
    const std::string shownName = fromStdin ? std::string("standard input") : options.input;
    // The fclose deleter closes only files opened here. For standard input the pointer stays null,
    // so stdin is never closed.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> ownedInput(nullptr, std::fclose);
    std::FILE* inputFile = stdin;
    if (fromStdin) {
        setBinaryMode(stdin);
    } else {
        ownedInput.reset(std::fopen(options.input.c_str(), "rb"));
        if (!ownedInput) {
            std::cerr << "tarvo-cli: cannot open '" << options.input << "': " << std::strerror(errno) << '\n';
            return exitUsage;
        }
        inputFile = ownedInput.get();
    }

    sources::StreamInput input(inputFile);
    // The start of the input decides between a journal and a log. --raw skips this check and
    // always treats the input as a capture.
    const bool journal = !options.raw && journal::looksLikeJournal(input.peek());
    // Only journal entries carry times, so a --from or --to bound could never match a log or a
    // capture.
    if ((filter.from || filter.to) && !journal) {
        usageError("--from and --to need a journal: a log or a capture has no times");
        return exitUsage;
    }

    // Opened before reading, so that a wrong path is told at once.
    const bool toStdout = options.output == "-";
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> ownedOutput(nullptr, std::fclose);
    std::FILE* out = stdout;
    if (toStdout) {
        setBinaryMode(stdout);
    } else {
        ownedOutput.reset(std::fopen(options.output.c_str(), "wb"));
        if (!ownedOutput) {
            std::cerr << "tarvo-cli: cannot create '" << options.output << "': " << std::strerror(errno)
                      << '\n';
            return exitUsage;
        }
        out = ownedOutput.get();
    }

    live::SystemClock clock; // unused by dispatch: the records carry their own times
    live::Pipeline pipeline(clock);
    exporter::TrackCollector tracks(filter);
    pipeline.add(tracks);

    if (journal) {
        readJournal(input, pipeline, shownName);
    } else {
        UntimedLines untimed(pipeline);
        LineAssembler assembler;
        assembler.setLineObserver(&untimed);
        NullSink sink;
        LogReplaySource replay(input);
        // With --raw the capture's bytes reach the assembler unchanged. Otherwise LogReplaySource
        // turns each CR LF into LF, so "#X\r\n" in the log arrives as "#X\n".
        ByteSource& source = options.raw ? static_cast<ByteSource&>(input) : replay;
        assembler.receiveTick(source, sink);
    }
    // Checked after reading in both paths, so that a read error is not mistaken for the end of the
    // input.
    if (input.failed()) {
        std::cerr << "tarvo-cli: cannot read '" << shownName << "': " << std::strerror(input.error()) << '\n';
        return exitUsage;
    }

    bool writeFailed = false;
    // A short write only records the failure; the writer goes on, and the failure is reported once
    // after the flush and close.
    xml::XmlWriter xml([&](std::string_view block) {
        if (std::fwrite(block.data(), 1, block.size(), out) != block.size()) writeFailed = true;
    });
    if (options.gpx)
        exporter::writeGpx(tracks, xml);
    else
        exporter::writeKml(tracks, xml);
    if (std::fflush(out) != 0) writeFailed = true;
    // release() comes before fclose, so the unique_ptr does not close the same file a second time,
    // and the result of fclose is still checked.
    if (ownedOutput && std::fclose(ownedOutput.release()) != 0) writeFailed = true;
    if (writeFailed) {
        std::cerr << "tarvo-cli: cannot write '"
                  << (toStdout ? std::string("standard output") : options.output)
                  << "': " << std::strerror(errno) << '\n';
        // A write failure returns exitFailure, unlike the usage and input problems above, which
        // return exitUsage.
        return exitFailure;
    }

    // The summary goes to standard error because standard output may be carrying the GPX or KML
    // itself.
    std::cerr << "tarvo-cli: export: " << tracks.aircraft().size() << " aircraft (" << tracks.points()
              << " points), " << tracks.stations().size() << " weather stations, "
              << tracks.helpCalls().size() << " help calls, " << tracks.thermals().size() << " thermals from "
              << pipeline.records() << " records\n";
    return exitOk;
}

} // namespace

// Registers the subcommand. The options live in a shared_ptr captured by the callback, so they
// outlive this function. CLI11 runs the callback after parsing, and the callback stores
// runExport's result in exitCode.
void addExportCommand(CLI::App& app, int& exitCode)
{
    auto options = std::make_shared<ExportOptions>();
    CLI::App* command = app.add_subcommand(
        "export",
        "Write the tracks, weather stations, help calls and thermals in a journal, log or capture as "
        "GPX or KML");
    command
        ->add_option("INPUT", options->input,
                     "A journal (JSON Lines, with times), a Tarvo log, or with --raw a capture; - for "
                     "standard input")
        ->required()
        ->type_name("FILE");
    command->add_flag("--gpx", options->gpx, "Write GPX 1.1 (tracks and waypoints)");
    command->add_flag("--kml", options->kml,
                      "Write KML 2.2 (Google Earth: the time slider plays the tracks)");
    command->add_option("-o,--output", options->output, "Write to FILE; - for standard output")
        ->type_name("FILE")
        ->capture_default_str();
    command->add_flag("--raw", options->raw,
                      "INPUT is a capture of the receiver's bytes (default: a journal, told by its first "
                      "'{', or a Tarvo log)");
    // The delimiter splits "a,b" into two addresses, and --only may also be given more than once;
    // every address ends up in the same list.
    command->add_option("--only", options->only, "Only these senders")
        ->delimiter(',')
        ->allow_extra_args(false) // one list per --only, so that INPUT may follow it
        ->type_name("MM:DDDD,...");
    command->add_option("--from", options->from, "Only records at or after this UTC time (journals only)")
        ->type_name("TIME");
    command->add_option("--to", options->to, "Only records at or before this UTC time (journals only)")
        ->type_name("TIME");
    command->footer("TIME is ISO 8601 UTC, e.g. 2026-12-13T15:54:03Z.");
    command->callback([options, &exitCode] { exitCode = runExport(*options); });
}

} // namespace tarvo::cli
