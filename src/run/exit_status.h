#pragma once

namespace tarvo::run {

// Exit codes of tarvo-cli.
inline constexpr int exitOk = 0;
// A file, folder or port that does not open, output that cannot be written,
// and the like: what may mend itself, so the station's service restarts.
inline constexpr int exitFailure = 1;
// The command line or the configuration file is wrong: nothing mends it but
// an edit, so the service does not restart on it (RestartPreventExitStatus).
inline constexpr int exitUsage = 2;

} // namespace tarvo::run
