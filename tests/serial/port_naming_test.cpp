// The portable pieces of the serial link: which box a failed open shows, and
// the order in which ports are listed.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "serial/device_path.h"
#include "serial/natural_order.h"
#include "serial/open_failure.h"

namespace tarvo {
namespace {

// Each case pairs an error code with the box expected for it. Only codes 2 and 5 get their own
// boxes; every other code listed, including 0 and the largest 32-bit value, must fall to the
// general one. Title and text are compared as C strings, so a box with the same words passes even
// if it is a different object.
TEST(OpenFailureForError, NotFoundAndAccessDeniedHaveTheirOwnBoxesAllElseTheGeneralOne)
{
    struct Case {
        unsigned long code;
        const serial::OpenFailure* expected;
    };
    const Case cases[] = {
        {2, &serial::portNotFound},     {5, &serial::portAccessDenied},
        {0, &serial::portOpenError},    {3, &serial::portOpenError},
        {6, &serial::portOpenError},    {32, &serial::portOpenError},
        {1167, &serial::portOpenError}, {0xFFFFFFFFUL, &serial::portOpenError},
    };
    for (const Case& c : cases) {
        // openFailureForError returns the box by value. The code is streamed into each failure
        // message so that a failing case names itself.
        const serial::OpenFailure failure = serial::openFailureForError(c.code);
        EXPECT_STREQ(failure.title, c.expected->title) << "code " << c.code;
        EXPECT_STREQ(failure.text, c.expected->text) << "code " << c.code;
    }
}

// Pins the exact titles and where the line break falls in each text: the access-denied text breaks
// before "application", while the open-error text breaks after "port or". Rewording or rewrapping
// either text fails here.
TEST(OpenFailureTexts, TheTwoInUseTextsBreakTheirLinesDifferently)
{
    EXPECT_STREQ(serial::portAccessDenied.title, "Access Denied!");
    EXPECT_STREQ(serial::portOpenError.title, "Comm Open Error!");
    // Wrapping the text in std::string lets find search all of it. A result of npos means the
    // fragment, newline included, is absent.
    EXPECT_NE(std::string(serial::portAccessDenied.text).find("or close the\napplication"),
              std::string::npos);
    EXPECT_NE(std::string(serial::portOpenError.text).find("another port or\nclose the"), std::string::npos);
}

// The cases require that a bare port name gains the device-namespace prefix whatever its letters
// or case. A name already carrying that prefix, a drive path, a slash path and the empty string
// must all come back unchanged.
TEST(WindowsDevicePath, BareNamesOpenInTheDeviceNamespacePathsAsGiven)
{
    struct Case {
        const char* name;
        const char* opened;
    };
    const Case cases[] = {
        {"COM1", "\\\\.\\COM1"},
        {"COM10", "\\\\.\\COM10"},
        {"com3", "\\\\.\\com3"},
        {"CNCA0", "\\\\.\\CNCA0"},        // a com0com port
        {"\\\\.\\COM12", "\\\\.\\COM12"}, // already a device path: not doubled
        {"C:\\pipe", "C:\\pipe"},
        {"/dev/ttyS0", "/dev/ttyS0"}, // a Unix path under Wine
        {"", ""},
    };
    // The name is streamed with each failure so the case shows. For the empty name this prints
    // nothing.
    for (const Case& c : cases)
        EXPECT_EQ(serial::windowsDevicePath(c.name), c.opened) << c.name;
}

// Each pair is checked both ways, so the order must be strict. Digit runs compare by numeric
// value, so 2 comes before 10, while letters compare as text, so ttyACM comes before ttyS, which
// comes before ttyUSB, whatever their numbers. A name that is a prefix of another comes first. A
// run too long for 64 bits must still compare by value, and equal values such as 7 and 07 put the
// shorter run first.
TEST(NaturalLess, NumbersCompareByValue)
{
    struct Case {
        const char* smaller;
        const char* larger;
    };
    const Case cases[] = {
        {"/dev/ttyUSB2", "/dev/ttyUSB10"},
        {"/dev/ttyS9", "/dev/ttyS31"},
        {"COM2", "COM10"},
        {"/dev/ttyACM0", "/dev/ttyS0"},
        {"/dev/ttyS0", "/dev/ttyUSB0"},
        {"/dev/ttyUSB", "/dev/ttyUSB0"},
        {"/dev/cu.usbserial-2", "/dev/cu.usbserial-10"},
        {"a99999999999999999999999", "a100000000000000000000000"}, // beyond 64 bits
        {"x7", "x07"},                                             // equal value: shorter first
        {"x1y2", "x1y10"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(serial::naturalLess(c.smaller, c.larger)) << c.smaller << " < " << c.larger;
        EXPECT_FALSE(serial::naturalLess(c.larger, c.smaller)) << c.larger << " !< " << c.smaller;
    }
    // A name must never be less than itself; std::sort requires this of its comparator.
    EXPECT_FALSE(serial::naturalLess("/dev/ttyUSB3", "/dev/ttyUSB3"));
}

// Three device families with one- and two-digit numbers are mixed. The expected list groups names
// by the text before the number, then orders each group by value, so ttyS10 follows ttyS1 and
// ttyUSB10 follows ttyUSB2.
TEST(NaturalLess, SortsADeviceListAsAPersonWould)
{
    std::vector<std::string> names{"/dev/ttyUSB10", "/dev/ttyS1",  "/dev/ttyUSB2",
                                   "/dev/ttyACM0",  "/dev/ttyS10", "/dev/ttyUSB1"};
    // The lambda adapts naturalLess to std::string for std::sort, which needs the strict ordering
    // checked pair by pair above.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return serial::naturalLess(a, b); });
    const std::vector<std::string> expected{"/dev/ttyACM0", "/dev/ttyS1",   "/dev/ttyS10",
                                            "/dev/ttyUSB1", "/dev/ttyUSB2", "/dev/ttyUSB10"};
    EXPECT_EQ(names, expected);
}

} // namespace
} // namespace tarvo
