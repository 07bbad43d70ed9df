#pragma once

#include <string>
#include <vector>

namespace tarvo::run {

// The commands that read files to the end, each from its options to its
// exit status.

// tarvo-cli decode: display lines or JSON records on standard output.
struct DecodeOptions {
    std::vector<std::string> inputs;
    std::string logPath;
    bool raw = false;
    bool bytes = false;
    std::string format = "text"; // text | json
};
int runDecode(const DecodeOptions& options);

// tarvo-cli export: tracks and the rest as GPX or KML.
struct ExportOptions {
    std::vector<std::string> inputs;
    std::string output = "-";
    bool gpx = false;
    bool kml = false;
    bool raw = false;
    std::vector<std::string> only;
    std::string from;
    std::string to;
    // --igc DIR: one IGC file per aircraft and flight, from the inputs or,
    // without them, from the store (store_igc_run.cpp)
    std::string igcDir;
    std::string store;
    std::string date; // YYYY-MM-DD (UTC); empty: every day of the inputs, today of the store
};
int runExport(const ExportOptions& options);
int runIgcExport(const ExportOptions& options);

} // namespace tarvo::run
