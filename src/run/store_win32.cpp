#include "run/exit_status.h"
#include "run/file_commands.h"
#include "run/map_history.h"
#include "run/outlets.h"
#include "run/report_error.h"
#include "run/store_commands.h"

namespace tarvo::run {

// Debian has no mingw build of libsqlite3: this build has no store.
std::unique_ptr<Outlet> makeStoreOutlet(RunParts&, OutletError& error)
{
    error = {std::string("--store: ") + storeUnavailable, true};
    return nullptr;
}

// No store, no history on the map: its routes say so (404).
std::unique_ptr<MapHistory> makeMapHistory(const LiveOptions&, std::string&)
{
    return nullptr;
}

int runStoreImport(const StoreImportOptions&)
{
    reportError(std::string("store import: ") + storeUnavailable);
    return exitUsage;
}

int runLogbook(const LogbookOptions&)
{
    reportError(std::string("logbook: ") + storeUnavailable);
    return exitUsage;
}

// The flights are found by the store's logbook, from journals too.
int runIgcExport(const ExportOptions&)
{
    reportError(std::string("export --igc: ") + storeUnavailable);
    return exitUsage;
}

} // namespace tarvo::run
