#include <CLI/CLI.hpp>

#include <algorithm>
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
#include "receive/line_assembler.h"
#include "record/pipeline.h"
#include "sources/input_files.h"
#include "sources/received_lines.h"
#include "tarvo-cli/commands.h"
#include "tarvo-cli/display_output.h"
#include "tarvo-cli/file_inputs.h"
#include "utc/clock.h"
#include "utc/iso_time.h"

namespace tarvo::cli {

namespace {

struct ExportOptions {
    std::vector<std::string> inputs;
    std::string output = "-";
    bool gpx = false;
    bool kml = false;
    bool raw = false;
    std::vector<std::string> only;
    std::string from;
    std::string to;
};

bool usageError(const std::string& text)
{
    std::cerr << "tarvo-cli: export: " << text << '\n';
    return false;
}

bool buildFilter(const ExportOptions& options, exporter::ExportFilter& filter)
{
    for (const std::string& text : options.only) {
        const auto address = fanet::parseAddress(text);
        if (!address) return usageError("--only: '" + text + "' is not an address MM:DDDD (hex)");
        filter.only.push_back(*address);
    }
    if (!options.from.empty()) {
        filter.from = record::parseIsoTime(options.from);
        if (!filter.from)
            return usageError("--from: '" + options.from + "' is not a UTC time like 2026-12-13T15:54:03Z");
    }
    if (!options.to.empty()) {
        filter.to = record::parseIsoTime(options.to);
        if (!filter.to)
            return usageError("--to: '" + options.to + "' is not a UTC time like 2026-12-13T15:54:03Z");
    }
    if (filter.from && filter.to && *filter.from > *filter.to) return usageError("--from is after --to");
    return true;
}

int runExport(const ExportOptions& options)
{
    if (options.gpx == options.kml) {
        usageError("say which format to write: --gpx or --kml");
        return exitUsage;
    }
    exporter::ExportFilter filter;
    if (!buildFilter(options, filter)) return exitUsage;

    sources::InputSequence inputs;
    if (!openFileInputs(inputs, options.inputs, options.raw)) return exitFailure;
    const bool journalsOnly =
        std::all_of(inputs.inputs().begin(), inputs.inputs().end(), [](const auto& input) {
            return !input.kind || *input.kind == sources::InputKind::Journal;
        });
    if ((filter.from || filter.to) && !journalsOnly) {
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
            return exitFailure;
        }
        out = ownedOutput.get();
    }

    record::SystemClock clock; // unused by dispatch: the records carry their own times
    record::Pipeline pipeline(clock);
    exporter::TrackCollector tracks(filter);
    pipeline.add(tracks);

    LineAssembler assembler;
    NoDisplayLines noDisplay;
    sources::ReceivedLines lines(assembler, noDisplay, &pipeline, sources::ReceivedLines::BytesTimed::Never);
    sources::BadLines bad(reportError);
    if (!inputs.readAll(lines, bad)) {
        reportError(inputs.error());
        return exitFailure;
    }

    bool writeFailed = false;
    xml::XmlWriter xml([&](std::string_view block) {
        if (std::fwrite(block.data(), 1, block.size(), out) != block.size()) writeFailed = true;
    });
    if (options.gpx)
        exporter::writeGpx(tracks, xml);
    else
        exporter::writeKml(tracks, xml);
    if (std::fflush(out) != 0) writeFailed = true;
    if (ownedOutput && std::fclose(ownedOutput.release()) != 0) writeFailed = true;
    if (writeFailed) {
        std::cerr << "tarvo-cli: cannot write '"
                  << (toStdout ? std::string("standard output") : options.output)
                  << "': " << std::strerror(errno) << '\n';
        return exitFailure;
    }

    std::cerr << "tarvo-cli: export: " << tracks.aircraft().size() << " aircraft (" << tracks.points()
              << " points), " << tracks.stations().size() << " weather stations, "
              << tracks.helpCalls().size() << " help calls, " << tracks.thermals().size() << " thermals from "
              << pipeline.records() << " records\n";
    return bad.total() > 0 ? exitFailure : exitOk;
}

} // namespace

void addExportCommand(CLI::App& app, int& exitCode)
{
    auto options = std::make_shared<ExportOptions>();
    CLI::App* command = app.add_subcommand(
        "export",
        "Write the tracks, weather stations, help calls and thermals in a journal, log or capture as "
        "GPX or KML");
    command
        ->add_option("INPUT", options->inputs,
                     "Journals (JSON Lines, with times), Tarvo logs, or with --raw captures, or folders of "
                     "them, in time order (see the manual); - for standard input")
        ->required()
        ->type_name("FILE");
    command->add_flag("--gpx", options->gpx, "Write GPX 1.1 (tracks and waypoints)");
    command->add_flag("--kml", options->kml,
                      "Write KML 2.2 (Google Earth: the time slider plays the tracks)");
    command->add_option("-o,--output", options->output, "Write to FILE; - for standard output")
        ->type_name("FILE")
        ->capture_default_str();
    command->add_flag("--raw", options->raw,
                      "INPUT is a capture of the receiver's bytes (default: a Tarvo log); a journal, told "
                      "by its first '{', is recognised either way");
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
