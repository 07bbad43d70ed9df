/*
 * Tests of the text shown when a serial port fails to open. describeOpenFailure builds one line
 * from the step that failed, the errno, the system's reason and any holder or permissions that
 * were found. portIsMissing tells which errno values mean the device is absent.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "serial/open_failure_text.h"

namespace tarvo {
namespace {

// tarvo-cli's words for a port that did not open, one line each: the path,
// the system's reason, and the hint that fits; never the window's boxes.
TEST(OpenFailureText, SaysThePathTheReasonAndWhatToDo)
{
    // The holder's process id and program name appear in the busy texts.
    const serial::PortHolder holder{4242, "minicom"};
    // The flag says whether the group may read and write the port: dialout may, and tty, in
    // ownerOnly, may not.
    const serial::PortPermissions dialout{"tarvo", "dialout", true};
    const serial::PortPermissions ownerOnly{"tarvo", "tty", false};
    struct Case {
        const char* name;
        serial::OpenStep step;
        int error;
        std::optional<serial::PortHolder> holder;
        std::optional<serial::PortPermissions> permissions;
        const char* expected;
    };
    // The same errno gets different hints depending on what is known. EACCES with group facts
    // names the group, with owner-only facts says who may use it, and with nothing falls back to
    // dialout. EBUSY with a holder keeps the reason, and without one names no process. A lock,
    // EWOULDBLOCK, drops the reason.
    const Case cases[] = {
        {"missing",
         serial::OpenStep::Open,
         ENOENT,
         {},
         {},
         "/dev/ttyUSB0: cannot open: REASON; is the receiver plugged in? 'tarvo-cli ports' "
         "lists the serial ports that open"},
        {"node without device",
         serial::OpenStep::Open,
         ENXIO,
         {},
         {},
         "/dev/ttyUSB0: cannot open: REASON; is the receiver plugged in?"},
        {"refused, group may",
         serial::OpenStep::Open,
         EACCES,
         {},
         dialout,
         "/dev/ttyUSB0: cannot open: REASON; tarvo is not in its group 'dialout': sudo usermod -aG "
         "dialout tarvo, then log in again (a service: restart it)"},
        {"refused, owner only",
         serial::OpenStep::Open,
         EACCES,
         {},
         ownerOnly,
         "/dev/ttyUSB0: cannot open: REASON; only its owner may use it (group 'tty' may not read and "
         "write it)"},
        {"refused, nothing known",
         serial::OpenStep::Open,
         EPERM,
         {},
         {},
         "/dev/ttyUSB0: cannot open: REASON; a serial port is usually for the group 'dialout': "
         "sudo usermod -aG dialout USER"},
        {"busy, holder found",
         serial::OpenStep::Open,
         EBUSY,
         holder,
         {},
         "/dev/ttyUSB0: in use by process 4242 (minicom) (REASON); end that program or choose "
         "another port"},
        {"locked, holder found",
         serial::OpenStep::Open,
         EWOULDBLOCK,
         holder,
         {},
         "/dev/ttyUSB0: in use by process 4242 (minicom); end that program"},
        {"busy, holder hidden",
         serial::OpenStep::Open,
         EBUSY,
         {},
         {},
         "/dev/ttyUSB0: in use by another program"},
        {"a folder",
         serial::OpenStep::Open,
         EISDIR,
         {},
         {},
         "/dev/ttyUSB0: cannot open: REASON; a serial port is a device"},
        {"not a terminal",
         serial::OpenStep::GetSettings,
         ENOTTY,
         {},
         {},
         "/dev/ttyUSB0: not a serial port (REASON)"},
        {"settings refused",
         serial::OpenStep::SetSettings,
         EINVAL,
         {},
         {},
         "/dev/ttyUSB0: cannot set the line to 115200 bits/s 8N1: REASON"},
        {"other", serial::OpenStep::Open, EIO, {}, {}, "/dev/ttyUSB0: cannot open: REASON"},
    };
    for (const Case& c : cases) {
        serial::PortOpenFacts facts;
        facts.port = "/dev/ttyUSB0";
        facts.step = c.step;
        facts.error = c.error;
        facts.reason = "REASON"; // the system's words, whatever they are here
        facts.holder = c.holder;
        facts.permissions = c.permissions;
        const std::string text = serial::describeOpenFailure(facts);
        // rfind at position 0 only checks that the text starts with the expected words; more may
        // follow.
        EXPECT_EQ(text.rfind(c.expected, 0), 0u) << c.name << ": " << text;
        EXPECT_EQ(text.find('\n'), std::string::npos) << c.name << ": one line";
        EXPECT_EQ(text.find("Access Denied"), std::string::npos) << c.name;
        EXPECT_EQ(text.find("Not Found"), std::string::npos) << c.name;
    }
}

TEST(OpenFailureText, OnlyAnAbsentDeviceIsWaitedFor)
{
    // ENOENT, ENODEV and ENXIO count as an absent device; refusal, busy, a folder, an I/O error
    // and 0 do not.
    for (const int error : {ENOENT, ENODEV, ENXIO})
        EXPECT_TRUE(serial::portIsMissing(error)) << error;
    for (const int error : {EACCES, EBUSY, EISDIR, EIO, 0})
        EXPECT_FALSE(serial::portIsMissing(error)) << error;
}

} // namespace
} // namespace tarvo
