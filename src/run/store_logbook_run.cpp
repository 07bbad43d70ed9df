#include <chrono>
#include <cstdio>

#include "export/igc_export.h"
#include "run/exit_status.h"
#include "run/store_commands.h"
#include "run/store_flights.h"
#include "store/history_json.h"
#include "utc/iso_time.h"
#include "json/writer.h"

namespace tarvo::run {

namespace {

std::string clockTime(record::TimeMs time)
{
    return record::formatIsoTime(time).substr(11, 8); // HH:MM:SS of "YYYY-MM-DDTHH:MM:SS.mmmZ"
}

std::string duration(record::TimeMs ms)
{
    const long long s = ms / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    return text;
}

std::string farthest(const store::Flight& flight)
{
    if (!flight.farthest_km) return "";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", *flight.farthest_km);
    return text;
}

// Names come from the radio: printable ASCII only on a terminal.
std::string safeName(const store::LogbookFlight& flight)
{
    return exporter::igcSafeText(flight.name, 20);
}

void writeText(const std::vector<store::LogbookFlight>& flights, const std::string& day)
{
    std::printf("%s: %zu flight%s\n", day.c_str(), flights.size(), flights.size() == 1 ? "" : "s");
    if (flights.empty()) return;
    std::printf("%-8s %-20s %-14s %-9s %-9s %8s %7s %8s\n", "SENDER", "NAME", "AIRCRAFT", "TAKEOFF",
                "LANDING", "DURATION", "MAX_M", "FAR_KM");
    for (const store::LogbookFlight& f : flights) {
        // Appended rather than "~" + text: GCC 12 warns falsely on the latter at -O3.
        std::string takeoff = f.flight.takeoffSeen ? "" : "~";
        takeoff += clockTime(f.flight.takeoff);
        std::string landing = f.flight.landingSeen ? "" : "~";
        landing += clockTime(f.flight.landing);
        std::printf("%-8s %-20s %-14s %-9s %-9s %8s %7d %8s\n", fanet::formatAddress(f.address).c_str(),
                    safeName(f).c_str(), std::string(fanet::aircraftName(f.aircraft)).c_str(),
                    takeoff.c_str(), landing.c_str(), duration(f.flight.duration()).c_str(),
                    f.flight.maxAlt_m, farthest(f.flight).c_str());
    }
    std::printf("~: not seen; first or last heard in the air\n");
}

void writeCsv(const std::vector<store::LogbookFlight>& flights)
{
    std::printf("sender,name,aircraft,takeoff,takeoff_seen,landing,landing_seen,duration_s,max_alt_m,"
                "farthest_km\n");
    for (const store::LogbookFlight& f : flights) {
        std::string name = safeName(f);
        std::string quoted = "\"";
        for (char c : name)
            quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        quoted += '"';
        std::printf("%s,%s,%s,%s,%d,%s,%d,%lld,%d,%s\n", fanet::formatAddress(f.address).c_str(),
                    quoted.c_str(), std::string(fanet::aircraftName(f.aircraft)).c_str(),
                    record::formatIsoTime(f.flight.takeoff).c_str(), f.flight.takeoffSeen ? 1 : 0,
                    record::formatIsoTime(f.flight.landing).c_str(), f.flight.landingSeen ? 1 : 0,
                    static_cast<long long>(f.flight.duration() / 1000), f.flight.maxAlt_m,
                    farthest(f.flight).c_str());
    }
}

void writeJson(const std::vector<store::LogbookFlight>& flights, const std::string& day)
{
    std::string escaped;
    json::escapeTerminalControls(store::logbookJson(flights, day), escaped);
    std::printf("%s\n", escaped.c_str());
}

} // namespace

int runLogbook(const LogbookOptions& options)
{
    int status = exitOk;
    const auto flights =
        loadFlights({options.store, {}, options.date, options.station, {}}, "logbook", status);
    if (!flights) return status;
    const std::string day =
        !options.date.empty() ? options.date
                              : record::formatIsoTime(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                          std::chrono::system_clock::now().time_since_epoch())
                                                          .count())
                                    .substr(0, 10);
    if (options.format == "json")
        writeJson(*flights, day);
    else if (options.format == "csv")
        writeCsv(*flights);
    else
        writeText(*flights, day);
    return std::fflush(stdout) == 0 ? exitOk : exitFailure;
}

} // namespace tarvo::run
