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
    const PortHolder holder{4242, "minicom"};
    const PortPermissions dialout{"tarvo", "dialout", true};
    const PortPermissions ownerOnly{"tarvo", "tty", false};
    struct Case {
        const char* name;
        OpenStep step;
        int error;
        std::optional<PortHolder> holder;
        std::optional<PortPermissions> permissions;
        const char* expected;
    };
    const Case cases[] = {
        {"missing",
         OpenStep::Open,
         ENOENT,
         {},
         {},
         "/dev/ttyUSB0: cannot open: REASON; is the receiver plugged in? 'tarvo-cli ports' "
         "lists the serial ports that open"},
        {"node without device",
         OpenStep::Open,
         ENXIO,
         {},
         {},
         "/dev/ttyUSB0: cannot open: REASON; is the receiver plugged in?"},
        {"refused, group may",
         OpenStep::Open,
         EACCES,
         {},
         dialout,
         "/dev/ttyUSB0: cannot open: REASON; tarvo is not in its group 'dialout': sudo usermod -aG "
         "dialout tarvo, then log in again (a service: restart it)"},
        {"refused, owner only",
         OpenStep::Open,
         EACCES,
         {},
         ownerOnly,
         "/dev/ttyUSB0: cannot open: REASON; only its owner may use it (group 'tty' may not read and "
         "write it)"},
        {"refused, nothing known",
         OpenStep::Open,
         EPERM,
         {},
         {},
         "/dev/ttyUSB0: cannot open: REASON; a serial port is usually for the group 'dialout': "
         "sudo usermod -aG dialout USER"},
        {"busy, holder found",
         OpenStep::Open,
         EBUSY,
         holder,
         {},
         "/dev/ttyUSB0: in use by process 4242 (minicom) (REASON); end that program or choose "
         "another port"},
        {"locked, holder found",
         OpenStep::Open,
         EWOULDBLOCK,
         holder,
         {},
         "/dev/ttyUSB0: in use by process 4242 (minicom); end that program"},
        {"busy, holder hidden", OpenStep::Open, EBUSY, {}, {}, "/dev/ttyUSB0: in use by another program"},
        {"a folder",
         OpenStep::Open,
         EISDIR,
         {},
         {},
         "/dev/ttyUSB0: cannot open: REASON; a serial port is a device"},
        {"not a terminal", OpenStep::GetSettings, ENOTTY, {}, {}, "/dev/ttyUSB0: not a serial port (REASON)"},
        {"settings refused",
         OpenStep::SetSettings,
         EINVAL,
         {},
         {},
         "/dev/ttyUSB0: cannot set the line to 115200 bits/s 8N1: REASON"},
        {"other", OpenStep::Open, EIO, {}, {}, "/dev/ttyUSB0: cannot open: REASON"},
    };
    for (const Case& c : cases) {
        PortOpenFacts facts;
        facts.port = "/dev/ttyUSB0";
        facts.step = c.step;
        facts.error = c.error;
        facts.reason = "REASON"; // the system's words, whatever they are here
        facts.holder = c.holder;
        facts.permissions = c.permissions;
        const std::string text = describeOpenFailure(facts);
        EXPECT_EQ(text.rfind(c.expected, 0), 0u) << c.name << ": " << text;
        EXPECT_EQ(text.find('\n'), std::string::npos) << c.name << ": one line";
        EXPECT_EQ(text.find("Access Denied"), std::string::npos) << c.name;
        EXPECT_EQ(text.find("Not Found"), std::string::npos) << c.name;
    }
}

TEST(OpenFailureText, OnlyAnAbsentDeviceIsWaitedFor)
{
    for (const int error : {ENOENT, ENODEV, ENXIO})
        EXPECT_TRUE(portIsMissing(error)) << error;
    for (const int error : {EACCES, EBUSY, EISDIR, EIO, 0})
        EXPECT_FALSE(portIsMissing(error)) << error;
}

} // namespace
} // namespace tarvo
