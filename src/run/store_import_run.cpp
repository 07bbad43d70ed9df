#include <iostream>

#include "run/exit_status.h"
#include "run/report_error.h"
#include "run/store_commands.h"
#include "store/import.h"
#include "store/location.h"

namespace tarvo::run {

int runStoreImport(const StoreImportOptions& options)
{
    std::string error;
    auto store = store::Store::open(options.store, error);
    if (!store) {
        reportError("store import: " + error);
        return exitFailure;
    }
    sources::BadLines bad(reportError);
    const store::ImportReport report = store::importJournals(*store, options.inputs, options.stationId, bad);
    for (const std::string& name : report.notJournals)
        reportError("store import: " + name + " is no journal: its lines have no times, none stored");
    if (report.untimed > 0)
        reportError("store import: " + std::to_string(report.untimed) +
                    " records without a time, not stored");
    // What was read before a failure is in the store: said either way.
    std::cout << store::shownLocation(options.store) << ": " << report.records << " records read, "
              << report.stored << " new, " << report.duplicates << " already there\n"
              << std::flush;
    if (!report.error.empty()) {
        reportError("store import: " + report.error);
        return exitFailure;
    }
    return exitOk;
}

} // namespace tarvo::run
