#pragma once

#include <optional>
#include <string>
#include <vector>

#include "site/station.h"

namespace tarvo::run {

// Where the store commands look when no --store is given: beside the
// station's status file, in its state folder.
inline constexpr const char* defaultStoreFile = "/var/lib/tarvo/store.sqlite";

// What the Windows build says to --store and to the store commands: Debian
// builds no libsqlite3 for mingw.
inline constexpr const char* storeUnavailable =
    "the store needs the Linux build of tarvo-cli; this Windows build has no SQLite";

// tarvo-cli store import: journals and day files into the store.
struct StoreImportOptions {
    std::string store = defaultStoreFile;
    std::vector<std::string> inputs;
    std::string stationId; // the receiver the journals are from; "" as a live run of this station stores them
};
int runStoreImport(const StoreImportOptions& options);

// tarvo-cli logbook: each aircraft's flights of a day from the store.
struct LogbookOptions {
    std::string store = defaultStoreFile;
    std::string date;                       // YYYY-MM-DD (UTC); empty: today
    std::string format = "text";            // text | json | csv
    std::optional<record::Station> station; // for the farthest distance
};
int runLogbook(const LogbookOptions& options);

} // namespace tarvo::run
