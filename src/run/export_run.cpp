#include "run/file_commands.h"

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
#include "os/utf8_path.h"
#include "receive/line_assembler.h"
#include "record/pipeline.h"
#include "run/display_output.h"
#include "run/exit_status.h"
#include "run/file_inputs.h"
#include "run/report_error.h"
#include "sources/input_files.h"
#include "sources/received_lines.h"
#include "utc/clock.h"
#include "utc/iso_time.h"

namespace tarvo::run {

namespace {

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

} // namespace

int runExport(const ExportOptions& options)
{
    if (!options.igcDir.empty()) {
        if (options.gpx || options.kml) {
            usageError("--igc writes files of its own: not with --gpx or --kml");
            return exitUsage;
        }
        if (!options.from.empty() || !options.to.empty()) {
            usageError("--igc takes a day (--date), not --from and --to");
            return exitUsage;
        }
        return runIgcExport(options);
    }
    if (!options.store.empty() || !options.date.empty()) {
        usageError("--store and --date are for --igc");
        return exitUsage;
    }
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
        ownedOutput.reset(os::openFile(options.output, "wb"));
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

    receive::LineAssembler assembler;
    display::NoDisplayLines noDisplay;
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

} // namespace tarvo::run
