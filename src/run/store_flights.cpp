#include "run/store_flights.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "os/utf8_path.h"
#include "run/exit_status.h"
#include "run/report_error.h"
#include "store/import.h"
#include "store/location.h"
#include "utc/iso_time.h"

namespace tarvo::run {

namespace {

constexpr record::TimeMs dayMs = 24LL * 3600 * 1000;

std::optional<record::TimeMs> midnightOf(const std::string& day)
{
    if (day.size() != 10) return std::nullopt;
    return record::parseIsoTime(day + "T00:00:00Z");
}

} // namespace

std::optional<std::vector<store::LogbookFlight>> loadFlights(const FlightSource& source,
                                                             const std::string& command, int& status)
{
    const auto refuse = [&](const std::string& text, int exit) {
        reportError(command + ": " + text);
        status = exit;
        return std::nullopt;
    };
    std::vector<fanet::Address> only;
    for (const std::string& text : source.only) {
        const auto address = fanet::parseAddress(text);
        if (!address) return refuse("--only: '" + text + "' is not an address MM:DDDD (hex)", exitUsage);
        only.push_back(*address);
    }
    record::TimeMs from = 0, to = std::numeric_limits<record::TimeMs>::max();
    if (!source.date.empty()) {
        const auto midnight = midnightOf(source.date);
        if (!midnight) return refuse("--date: '" + source.date + "' is not a day like 2026-12-13", exitUsage);
        from = *midnight;
        to = from + dayMs;
    } else if (source.inputs.empty()) {
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        from = now - now % dayMs;
        to = from + dayMs;
    }

    std::string error;
    std::unique_ptr<store::Store> store;
    if (source.inputs.empty()) {
        // Reading makes no store where there was none (a database's tables
        // are made only by what writes).
        std::error_code ec;
        const std::filesystem::path file = os::pathFromUtf8(source.store, ec);
        if (!store::isPostgresLocation(source.store) && (ec || !std::filesystem::exists(file, ec)))
            return refuse(source.store + ": no store there (monitor --store or store import makes one)",
                          exitFailure);
        store = store::Store::open(source.store, error);
        if (!store) return refuse(error, exitFailure);
    } else {
        // Journals are read into a store in memory, so that their flights
        // are found exactly as the store's are.
        store = store::Store::open(":memory:", error);
        if (!store) return refuse(error, exitFailure);
        sources::BadLines bad(reportError);
        const store::ImportReport report = store::importJournals(*store, source.inputs, "", bad);
        for (const std::string& name : report.notJournals)
            reportError(command + ": " + name + " is no journal: its lines have no times, no flights in it");
        if (!report.error.empty()) return refuse(report.error, exitFailure);
    }
    auto flights = store::logbook(*store, from, to, source.station, error);
    if (!flights) return refuse(error, exitFailure);
    if (!only.empty())
        std::erase_if(*flights, [&](const store::LogbookFlight& flight) {
            return std::find(only.begin(), only.end(), flight.address) == only.end();
        });
    return flights;
}

} // namespace tarvo::run
