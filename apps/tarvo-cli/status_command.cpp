#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "http/status_text.h"
#include "tarvo-cli/commands.h"
#include "tarvo-cli/status_file.h"
#include "utc/clock.h"

namespace tarvo::cli {

namespace {

// A status is a few KiB; anything far larger is not one.
constexpr std::size_t maxStatusBytes = 1024 * 1024;
// Written every second: one three times older means a station stopped.
constexpr record::TimeMs staleMs = 5000;

struct StatusOptions {
    std::string path = defaultStatusFile;
    bool json = false;
};

bool readStatus(const std::string& path, std::string& out, std::string& error)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = "cannot read status file '" + path + "': " + std::strerror(errno) +
                (errno == ENOENT ? "; is the station running, with --status-file?" : "");
        return false;
    }
    char block[8192];
    std::size_t count = 0;
    while ((count = std::fread(block, 1, sizeof block, file)) > 0 && out.size() <= maxStatusBytes)
        out.append(block, count);
    std::fclose(file);
    if (out.size() > maxStatusBytes) {
        error = "'" + path + "' is no status file: larger than 1 MiB";
        return false;
    }
    return true;
}

int runStatus(const StatusOptions& options)
{
    std::string json;
    std::string error;
    if (!readStatus(options.path, json, error)) {
        reportError(error);
        return exitFailure;
    }
    const record::SystemClock clock;
    const auto text = http::statusText(json, clock.now(), staleMs);
    if (!text) {
        reportError("'" + options.path + "' is no station's status");
        return exitFailure;
    }
    if (options.json) {
        std::cout << json;
    } else {
        std::cout << *text;
    }
    std::cout.flush();
    // Stale: the station is not running as it should; scripts see it.
    return text->rfind("warning:", 0) == 0 ? exitFailure : exitOk;
}

} // namespace

void addStatusCommand(CLI::App& app, int& exitCode)
{
    auto options = std::make_shared<StatusOptions>();
    CLI::App* status = app.add_subcommand(
        "status",
        "Show a running station's state (what /api/status says) from its status file, without the map");
    status->add_option("FILE", options->path, "The status file that monitor --status-file writes")
        ->capture_default_str();
    status->add_flag("--json", options->json, "Print the status as it is, one JSON object (docs/http.md)");
    status->callback([options, &exitCode] { exitCode = runStatus(*options); });
}

} // namespace tarvo::cli
