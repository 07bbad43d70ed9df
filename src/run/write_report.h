#pragma once

#include <functional>
#include <string>

#include "receive/write_backlog.h"

namespace tarvo::run {

// Tells on standard error when lines for `what` ("log", "journal") at `path`
// cannot be written and are kept, when the oldest kept are dropped, and when
// the file takes them again.
receive::WriteBacklog::Reporter writeReporter(const std::string& what, const std::string& path);
// The same for files that change (one per day): `path` names the one written now.
receive::WriteBacklog::Reporter writeReporter(const std::string& what, std::function<std::string()> path);

// At the end of a run, after a last try: says how many lines never reached
// the file, if any. True when every line did.
bool reportUnwritten(const receive::WriteBacklog& backlog, const std::string& what, const std::string& path);

} // namespace tarvo::run
