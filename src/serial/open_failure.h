#pragma once

#include <string>

namespace tarvo::serial {

// Title and text of the box that tells the user why a port did not open.
struct OpenFailure {
    const char* title;
    const char* text;
};

inline constexpr OpenFailure portNotFound{
    "Communication Port Not Found!",
    "The communications port does not exist.\nCheck your system configuration on the status\nof this "
    "Communication port."};
inline constexpr OpenFailure portAccessDenied{
    "Access Denied!",
    "The communications port may be in use\nat this time. Please choose another port or close "
    "the\napplication using the desired port."};
inline constexpr OpenFailure portOpenError{
    "Comm Open Error!",
    "The communications port may be in use\nat this time. Please choose another port or\nclose the "
    "application using the desired port."};
inline constexpr OpenFailure portGetStateFailed{"Comm Open Error!", "Could not get comm state"};
inline constexpr OpenFailure portSetStateFailed{"Comm Open Error!", "Could not set communication state"};

// The box for the error code of a failed port open: 2 (file not found) and
// 5 (access denied) have their own, every other code gets portOpenError.
// Portable so the mapping is testable where the errors cannot be produced.
OpenFailure openFailureForError(unsigned long code);

// The step of opening a port that failed.
enum class OpenStep {
    Open,        // the device itself (or taking it for exclusive use)
    GetSettings, // reading its line settings: not a terminal
    SetSettings, // putting 115200 8N1 raw in force
};

// How a failed open reaches the user: the window shows a warning box owned by
// itself, tarvo-cli prints title and text to standard error and, on the line
// after, `systemReason`: the operating system's own words for the error (the
// errno text, or Windows' message with its number), which the serial link
// always gives.
class OpenFailureReporter {
  public:
    virtual ~OpenFailureReporter() = default;
    virtual void report(const OpenFailure& failure, const std::string& systemReason) = 0;
    // The POSIX link tells this instead, with the step and the errno, for a
    // reporter with words of its own (tarvo-cli on Linux and macOS); by
    // default the box's texts with the errno's text.
    virtual void reportErrno(const OpenFailure& failure, OpenStep step, int error);
};

} // namespace tarvo::serial
