#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include "export/igc_export.h"
#include "os/utf8_path.h"
#include "run/exit_status.h"
#include "run/file_commands.h"
#include "run/report_error.h"
#include "run/store_flights.h"
#include "utc/iso_time.h"

namespace tarvo::run {

int runIgcExport(const ExportOptions& options)
{
    int status = exitOk;
    const auto flights = loadFlights(
        {options.store, options.inputs, options.date, std::nullopt, options.only}, "export", status);
    if (!flights) return status;

    std::error_code ec;
    const std::filesystem::path dir = os::pathFromUtf8(options.igcDir, ec);
    if (!ec) std::filesystem::create_directories(dir, ec);
    if (ec) {
        reportError("export: cannot make the folder '" + options.igcDir + "': " + ec.message());
        return exitFailure;
    }
    std::map<std::pair<fanet::Address, std::string>, int> ofDay; // flights of each aircraft and day
    std::size_t points = 0, files = 0;
    for (const store::LogbookFlight& flight : *flights) {
        std::vector<exporter::TrackPoint> track;
        track.reserve(flight.fixes.size());
        for (const store::Fix& fix : flight.fixes) {
            // A fix on the ground (type 7) has no altitude: the last one known.
            const int alt = fix.ground && !track.empty() ? track.back().alt_m : fix.alt_m;
            track.push_back({fix.position, alt, fix.time});
        }
        const std::string text = exporter::igcText({flight.address, flight.name, flight.aircraft, track});
        if (text.empty()) continue;
        const record::TimeMs first = flight.fixes.front().time;
        const int number = ++ofDay[{flight.address, record::formatIsoTime(first).substr(0, 10)}];
        const std::string name = exporter::igcFileName(first, flight.address, number);
        const std::string path = options.igcDir + "/" + name;
        std::FILE* file = os::openFile(path, "wb");
        const bool written = file && std::fwrite(text.data(), 1, text.size(), file) == text.size();
        if (file && std::fclose(file) != 0) file = nullptr;
        if (!written || !file) {
            reportError("export: cannot write '" + path + "': " + std::strerror(errno));
            return exitFailure;
        }
        points += track.size();
        ++files;
    }
    std::fprintf(stderr, "tarvo-cli: export: %zu IGC files (%zu points) in %s\n", files, points,
                 options.igcDir.c_str());
    return exitOk;
}

} // namespace tarvo::run
