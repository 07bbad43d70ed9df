#include "os/stop_signals.h"

#include <windows.h>

#include <atomic>

namespace tarvo::os {

namespace {

std::atomic<bool> stopFlag{false};
HANDLE completed = nullptr;

// Runs on a thread of its own that the console starts.
BOOL WINAPI onConsoleEvent(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        stopFlag = true;
        return TRUE;
    case CTRL_CLOSE_EVENT:
        // The process ends when this returns: give the monitor time to close
        // the port, well within the few seconds Windows allows.
        stopFlag = true;
        if (completed != nullptr) WaitForSingleObject(completed, 2000);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

void installStopRequestHandlers()
{
    completed = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

bool stopRequested()
{
    return stopFlag;
}

void stopCompleted()
{
    if (completed != nullptr) SetEvent(completed);
}

} // namespace tarvo::os
