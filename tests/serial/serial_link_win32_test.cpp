// The Win32 serial link, run under Wine by run_win32_link_test.sh, which maps
// COM ports of a private prefix to pseudo-terminals and names them here:
//   TARVO_EXPECTED_PORTS  every port that opens, comma-separated, ascending
//   TARVO_LINK_PORT       one end of a null-modem pair of ptys
//   TARVO_FAR_PORT        the other end, which plays the receiver
//   TARVO_NULL_PORT       a port mapped to /dev/null
//   TARVO_UNMAPPED_PORT   a port with no device behind it
//   TARVO_DENIED_PORT     a port whose open is refused (ERROR_ACCESS_DENIED)
//   TARVO_OTHER_ERROR_PORT  a port whose open fails with another error
// Without them only the tests that need no port run.

#include <gtest/gtest.h>

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "serial/line_settings_win32.h"
#include "serial/serial_link.h"
#include "tests/serial/recording_reporter.h"

namespace tarvo {
namespace {

using test::expectReported;
using test::RecordingReporter;

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::vector<std::string> splitCommas(const std::string& text)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size() && !text.empty()) {
        const std::size_t comma = text.find(',', start);
        const std::size_t end = comma == std::string::npos ? text.size() : comma;
        parts.push_back(text.substr(start, end - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return parts;
}

// The flag word of a DCB: the 32 bits after DCBlength and BaudRate, which the
// bitfields share.
constexpr std::size_t flagWordOffset = 2 * sizeof(DWORD);
static_assert(offsetof(DCB, wReserved) == flagWordOffset + sizeof(DWORD));

std::uint32_t flagWord(const DCB& dcb)
{
    std::uint32_t word = 0;
    std::memcpy(&word, reinterpret_cast<const char*>(&dcb) + flagWordOffset, sizeof word);
    return word;
}

void setFlagWord(DCB& dcb, std::uint32_t word)
{
    std::memcpy(reinterpret_cast<char*>(&dcb) + flagWordOffset, &word, sizeof word);
}

TEST(LineSettings, ChangeTheFlagWordByTheMasksAndNothingElseButTheFraming)
{
    const std::uint32_t asRead[] = {0x00000000U, 0xFFFFFFFFU, 0x12345678U,
                                    0xA5A5A5A5U, 0x00007FFFU, 0xFFFF8000U};
    for (const std::uint32_t word : asRead) {
        DCB dcb;
        std::memset(&dcb, 0x5A, sizeof dcb);
        setFlagWord(dcb, word);
        DCB expected = dcb;
        expected.BaudRate = 115200;
        expected.ByteSize = 8;
        expected.Parity = NOPARITY;
        expected.StopBits = ONESTOPBIT;
        setFlagWord(expected, (word & 0xFFFF8482U) | 0x1011U);

        serial::applyLineSettings(dcb);
        EXPECT_EQ(flagWord(dcb), (word & 0xFFFF8482U) | 0x1011U) << std::hex << "as read 0x" << word;
        EXPECT_EQ(std::memcmp(&dcb, &expected, sizeof dcb), 0) << std::hex << "as read 0x" << word;
    }
}

TEST(LineSettings, ReadsReturnAtOnceAndAWriteIsBoundToOneSecond)
{
    const COMMTIMEOUTS timeouts = serial::linkTimeouts();
    EXPECT_EQ(timeouts.ReadIntervalTimeout, MAXDWORD);
    EXPECT_EQ(timeouts.ReadTotalTimeoutMultiplier, 0U);
    EXPECT_EQ(timeouts.ReadTotalTimeoutConstant, 0U);
    EXPECT_EQ(timeouts.WriteTotalTimeoutMultiplier, 0U);
    EXPECT_EQ(timeouts.WriteTotalTimeoutConstant, 1000U);
}

// The receiver's side of the null-modem pair, with plain Win32 calls so the
// test does not check the link with itself.
class FarEnd {
  public:
    explicit FarEnd(const std::string& portName)
        : handle_(::CreateFileA(("\\\\.\\" + portName).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr))
    {
        if (handle_ == INVALID_HANDLE_VALUE) return;
        COMMTIMEOUTS timeouts = serial::linkTimeouts();
        ::SetCommTimeouts(handle_, &timeouts);
    }
    ~FarEnd()
    {
        if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
    }
    FarEnd(const FarEnd&) = delete;
    FarEnd& operator=(const FarEnd&) = delete;

    bool ready() const { return handle_ != INVALID_HANDLE_VALUE; }

    void send(const std::vector<std::uint8_t>& bytes) const
    {
        DWORD written = 0;
        ASSERT_TRUE(::WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
        ASSERT_EQ(written, bytes.size());
    }

    // What arrives until `quietMs` pass without a byte.
    std::vector<std::uint8_t> receive(int quietMs) const
    {
        std::vector<std::uint8_t> bytes;
        for (int idle = 0; idle < quietMs / 10;) {
            std::uint8_t chunk[64];
            DWORD count = 0;
            if (::ReadFile(handle_, chunk, sizeof chunk, &count, nullptr) && count > 0) {
                bytes.insert(bytes.end(), chunk, chunk + count);
                idle = 0;
            } else {
                ++idle;
                ::Sleep(10);
            }
        }
        return bytes;
    }

  private:
    HANDLE handle_;
};

// Reads through the link until `expected` bytes came or none for two seconds.
std::vector<std::uint8_t> readFromLink(serial::SerialLink& link, std::size_t expected)
{
    std::vector<std::uint8_t> bytes;
    for (int idle = 0; bytes.size() < expected && idle < 200;) {
        std::uint8_t byte = 0;
        if (link.readByte(byte)) {
            bytes.push_back(byte);
            idle = 0;
        } else {
            ++idle;
            ::Sleep(10);
        }
    }
    return bytes;
}

class MappedPorts : public ::testing::Test {
  protected:
    void SetUp() override
    {
        linkPort = environment("TARVO_LINK_PORT");
        farPort = environment("TARVO_FAR_PORT");
        if (linkPort.empty() || farPort.empty())
            GTEST_SKIP() << "no COM ports mapped (run through run_win32_link_test.sh)";
    }

    void openLink()
    {
        ASSERT_TRUE(link.open(linkPort, reporter));
        ASSERT_TRUE(reporter.reports.empty());
        ASSERT_TRUE(link.isOpen());
    }

    std::string linkPort;
    std::string farPort;
    RecordingReporter reporter;
    serial::SerialLink link;
};

TEST_F(MappedPorts, ProbeListsExactlyThePortsThatOpenAscendingAndLeavesThemUsable)
{
    const std::vector<std::string> expected = splitCommas(environment("TARVO_EXPECTED_PORTS"));
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(serial::probePorts(), expected);

    openLink();
    link.close();
    EXPECT_FALSE(link.isOpen());
}

TEST_F(MappedPorts, EachFailedOpenShowsTheBoxForItsErrorAndHoldsNoPort)
{
    struct Case {
        const char* variable;
        const serial::OpenFailure* expected;
    };
    const Case cases[] = {
        {"TARVO_UNMAPPED_PORT", &serial::portNotFound},
        {"TARVO_DENIED_PORT", &serial::portAccessDenied},
        {"TARVO_OTHER_ERROR_PORT", &serial::portOpenError},
        {"TARVO_NULL_PORT", &serial::portGetStateFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable);
        const std::string port = environment(c.variable);
        ASSERT_FALSE(port.empty());
        RecordingReporter failures;
        EXPECT_FALSE(link.open(port, failures));
        EXPECT_FALSE(link.isOpen());
        expectReported(failures, *c.expected);
    }
    // A failed open leaves the link ready for the next.
    openLink();
}

TEST_F(MappedPorts, FarEndReceivesExactlyTheEightEnableBytes)
{
    FarEnd receiver(farPort);
    ASSERT_TRUE(receiver.ready());
    openLink();
    link.sendEnableCommand();
    const std::vector<std::uint8_t> expected{'#', 'D', 'G', 'P', ' ', '1', 0x0A, 0x0D};
    EXPECT_EQ(receiver.receive(500), expected);
}

TEST_F(MappedPorts, BytesFromTheFarEndComeOutInOrderWithoutWaiting)
{
    FarEnd receiver(farPort);
    ASSERT_TRUE(receiver.ready());
    openLink();

    std::uint8_t byte = 0x55;
    EXPECT_EQ(link.readByteOrFailure(byte), serial::SerialLink::ReadResult::NothingWaiting);
    EXPECT_FALSE(link.readByte(byte));

    // NUL, CR, XON and XOFF must pass: no fNull, no XON/XOFF flow control.
    const std::vector<std::uint8_t> sent{'#', 0x00, '\r', 0x11, 0x13, 0x7F, 0xFF, 0x80, '\n'};
    receiver.send(sent);
    EXPECT_EQ(readFromLink(link, sent.size()), sent);
    EXPECT_FALSE(link.readByte(byte));
}

TEST_F(MappedPorts, CloseThenReopenWorks)
{
    FarEnd receiver(farPort);
    ASSERT_TRUE(receiver.ready());
    openLink();
    link.close();
    EXPECT_FALSE(link.isOpen());

    openLink();
    receiver.send({'#', 0x00, '\n'});
    EXPECT_EQ(readFromLink(link, 3), (std::vector<std::uint8_t>{'#', 0x00, '\n'}));
}

} // namespace
} // namespace tarvo
