#pragma once

namespace tarvo::os {

// Makes Ctrl-C, SIGTERM and a hang-up (on Windows Ctrl-C, Ctrl-Break and closing the
// console) ask the monitor to stop instead of ending the process, so it can
// close the port first. A write to a closed pipe then fails instead of
// ending the process too.
void installStopRequestHandlers();

// True once a stop has been asked for.
bool stopRequested();

// Tells a handler that may be waiting (closing a Windows console) that the
// monitor has finished cleaning up.
void stopCompleted();

} // namespace tarvo::os
