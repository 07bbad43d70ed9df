#include "run/status_command.h"

#include <iostream>

#include "http/status_text.h"
#include "run/exit_status.h"
#include "run/report_error.h"
#include "utc/clock.h"

namespace tarvo::run {

namespace {
// Written every second: one three times older means a station stopped.
constexpr record::TimeMs staleMs = 5000;
} // namespace

int runStatus(const StatusOptions& options)
{
    std::string json;
    std::string error;
    if (!readStatusFile(options.path, json, error)) {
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

} // namespace tarvo::run
