#pragma once

#include <string>

#include "run/status_file.h"

namespace tarvo::run {

// tarvo-cli status: a running station's status file, as text or as it is.
struct StatusOptions {
    std::string path = defaultStatusFile;
    bool json = false;
};

// The exit status: 1 when there is no status or it is stale.
int runStatus(const StatusOptions& options);

} // namespace tarvo::run
