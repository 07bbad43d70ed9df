// The POSIX serial link against pseudo-terminals: the test holds the master
// side and plays the receiver.

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "serial/natural_order.h"
#include "serial/port_probe_posix.h"
#include "serial/serial_link.h"
#include "tests/serial/recording_reporter.h"

namespace tarvo {
namespace {

using test::expectReported;
using test::RecordingReporter;

// One pseudo-terminal. The test keeps its own descriptor of the device side,
// opened before the link marks it exclusive, to look at its settings.
class PseudoTerminal {
  public:
    PseudoTerminal()
    {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        path_ = ::ptsname(master_);
        observer_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    }
    ~PseudoTerminal()
    {
        closeMaster();
        if (observer_ >= 0) ::close(observer_);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool ready() const { return master_ >= 0 && observer_ >= 0; }
    const std::string& path() const { return path_; }
    int observer() const { return observer_; }

    void send(const std::vector<std::uint8_t>& bytes) const
    {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // Everything the link writes until `quietMs` pass without a byte.
    std::vector<std::uint8_t> receive(int quietMs) const
    {
        std::vector<std::uint8_t> bytes;
        pollfd waiting{master_, POLLIN, 0};
        while (::poll(&waiting, 1, quietMs) == 1 && (waiting.revents & POLLIN) != 0) {
            std::uint8_t chunk[64];
            const ssize_t count = ::read(master_, chunk, sizeof chunk);
            if (count <= 0) break;
            bytes.insert(bytes.end(), chunk, chunk + count);
        }
        return bytes;
    }

    void closeMaster()
    {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }

  private:
    int master_ = -1;
    int observer_ = -1;
    std::string path_;
};

// Bytes the far end sent, read by the link until `expected` bytes came or the
// link reported nothing waiting for a while (the pty passes bytes on through a
// kernel work queue, so they may not be there at the very first read).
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
            ::usleep(10'000);
        }
    }
    return bytes;
}

class SerialLinkPosix : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(pty.ready()) << "no pseudo-terminal: " << std::strerror(errno); }

    void openLink()
    {
        ASSERT_TRUE(link.open(pty.path(), reporter));
        ASSERT_TRUE(reporter.reports.empty());
        ASSERT_TRUE(link.isOpen());
    }

    PseudoTerminal pty;
    RecordingReporter reporter;
    serial::SerialLink link;
};

TEST_F(SerialLinkPosix, PutsRawEightNOneAt115200InForce)
{
    openLink();
    termios settings{};
    ASSERT_EQ(::tcgetattr(pty.observer(), &settings), 0);
    EXPECT_EQ(::cfgetispeed(&settings), static_cast<speed_t>(B115200));
    EXPECT_EQ(::cfgetospeed(&settings), static_cast<speed_t>(B115200));
    EXPECT_EQ(settings.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(settings.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0U);
    EXPECT_EQ(settings.c_cflag & (CREAD | CLOCAL), static_cast<tcflag_t>(CREAD | CLOCAL));
    EXPECT_EQ(settings.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP), 0U);
    EXPECT_EQ(settings.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0U);
    EXPECT_EQ(settings.c_oflag & OPOST, 0U);
}

TEST_F(SerialLinkPosix, ReadWithNothingWaitingReturnsAtOnce)
{
    openLink();
    std::uint8_t byte = 0x55;
    EXPECT_EQ(link.readByteOrFailure(byte), serial::SerialLink::ReadResult::NothingWaiting);
    EXPECT_FALSE(link.readByte(byte));
    EXPECT_EQ(byte, 0x55);
}

TEST_F(SerialLinkPosix, DeliversEveryByteValueUnchangedAndInOrder)
{
    openLink();
    // NUL, CR, and the bytes a terminal would act on (^C, XON, XOFF, ^D, DEL).
    const std::vector<std::uint8_t> sent{'#', 0x00, '\r', 0x03, 0x11, 0x13, 0x04, 0x7F, 0xFF, 0x80, '\n'};
    pty.send(sent);
    EXPECT_EQ(readFromLink(link, sent.size()), sent);
    std::uint8_t byte = 0;
    EXPECT_EQ(link.readByteOrFailure(byte), serial::SerialLink::ReadResult::NothingWaiting);
}

TEST_F(SerialLinkPosix, SendsExactlyTheEightEnableBytes)
{
    openLink();
    link.sendEnableCommand();
    const std::vector<std::uint8_t> expected{'#', 'D', 'G', 'P', ' ', '1', 0x0A, 0x0D};
    EXPECT_EQ(pty.receive(300), expected);
}

TEST_F(SerialLinkPosix, SecondOpenIsRefusedAsInUseAndTheFirstKeepsWorking)
{
    openLink();
    RecordingReporter secondReporter;
    serial::SerialLink second;
    EXPECT_FALSE(second.open(pty.path(), secondReporter));
    EXPECT_FALSE(second.isOpen());
    expectReported(secondReporter, serial::portAccessDenied);

    pty.send({'#', '\n'});
    EXPECT_EQ(readFromLink(link, 2), (std::vector<std::uint8_t>{'#', '\n'}));
}

TEST_F(SerialLinkPosix, OpenFromAnotherProcessIsRefusedAsInUse)
{
    openLink();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        RecordingReporter childReporter;
        serial::SerialLink other;
        const bool opened = other.open(pty.path(), childReporter);
        const bool denied = childReporter.reports.size() == 1 &&
                            std::string(childReporter.reports[0].title) == serial::portAccessDenied.title;
        ::_exit(!opened && denied ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The status of a child that opens `path` as a new reader: 0 opened, 1 not.
// Run as root, it opens as nobody, whom an exclusive-use mark keeps out.
int openAsNewReader(const std::string& path)
{
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        if (::geteuid() == 0) {
            constexpr uid_t nobody = 65534;
            if (::chmod(path.c_str(), 0666) != 0 || ::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 ||
                ::setuid(nobody) != 0)
                ::_exit(2);
        }
        RecordingReporter reporter;
        serial::SerialLink link;
        ::_exit(link.open(path, reporter) ? 0 : 1);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// A station killed by its watchdog never closes its port; the far end (the
// simulator) lives on, and so does a pseudo-terminal's exclusive-use mark.
TEST_F(SerialLinkPosix, AReaderKilledLeavesThePortFreeForTheNext)
{
    const pid_t reader = ::fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        RecordingReporter childReporter;
        serial::SerialLink killed;
        if (killed.open(pty.path(), childReporter)) ::raise(SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(reader, &status, 0), reader);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the first reader did not open the port";

    EXPECT_EQ(openAsNewReader(pty.path()), 0);
    openLink();
}

TEST_F(SerialLinkPosix, CloseThenReopenWorks)
{
    openLink();
    link.close();
    EXPECT_FALSE(link.isOpen());

    openLink();
    pty.send({'#', 0x00, '\n'});
    EXPECT_EQ(readFromLink(link, 3), (std::vector<std::uint8_t>{'#', 0x00, '\n'}));
}

TEST_F(SerialLinkPosix, VanishedFarEndMakesReadsFailNotCrash)
{
    openLink();
    pty.closeMaster();
    std::uint8_t byte = 0;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(link.readByteOrFailure(byte), serial::SerialLink::ReadResult::Failed);
        EXPECT_FALSE(link.readByte(byte));
    }
    link.sendEnableCommand(); // must not raise SIGPIPE or crash
    link.close();
    EXPECT_FALSE(link.isOpen());
}

// A bare pseudo-terminal, held by its master side only, as socat's.
struct MasterSide {
    MasterSide()
    {
        fd = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (fd >= 0 && ::grantpt(fd) == 0 && ::unlockpt(fd) == 0) path = ::ptsname(fd);
    }
    ~MasterSide() { hangUp(); }
    MasterSide(const MasterSide&) = delete;
    MasterSide& operator=(const MasterSide&) = delete;
    void hangUp()
    {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    int fd = -1;
    std::string path;
};

// Makes pseudo-terminals (kept in `made`) until one gets `path`'s number, as
// the next one made on the machine does once the number is free.
bool recycle(const std::string& path, std::vector<std::unique_ptr<MasterSide>>& made)
{
    for (int i = 0; i < 64; ++i) {
        made.push_back(std::make_unique<MasterSide>());
        if (made.back()->path == path) return true;
        if (made.back()->path.empty()) return false;
    }
    return false;
}

// A reader that tried the name of a pseudo-terminal that hung up would open
// whatever terminal got its number next (another program's, a login's).
// Through a link made anew (socat's link=), the new one is the receiver.
TEST(SerialLinkPosixHungUp, APseudoTerminalIsNotReopenedUnderItsNumberOnlyThroughALinkMadeAnew)
{
    char folder[] = "/tmp/tarvo-serial-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string link = std::string(folder) + "/receiver";
    for (const bool throughLink : {false, true}) {
        SCOPED_TRACE(throughLink ? "through a link" : "by its own name");
        std::string number;
        RecordingReporter reporter;
        serial::SerialLink reader;
        {
            MasterSide first;
            ASSERT_FALSE(first.path.empty());
            number = first.path;
            ::unlink(link.c_str());
            ASSERT_EQ(::symlink(number.c_str(), link.c_str()), 0);
            const std::string name = throughLink ? link : number;
            ASSERT_TRUE(reader.open(name, reporter));
            first.hangUp();
            std::uint8_t byte = 0;
            EXPECT_EQ(reader.readByteOrFailure(byte), serial::SerialLink::ReadResult::Failed);
            reader.close();
        }
        std::vector<std::unique_ptr<MasterSide>> others;
        if (!recycle(number, others)) GTEST_SKIP() << number << " went to another program";
        const std::string name = throughLink ? link : number;
        EXPECT_FALSE(reader.open(name, reporter));
        expectReported(reporter, serial::portNotFound);
        // Another reader may open it: its name means nothing gone to that one.
        serial::SerialLink other;
        EXPECT_TRUE(other.open(number, reporter));
        other.close();
        if (throughLink) {
            ASSERT_EQ(::unlink(link.c_str()), 0);
            ASSERT_EQ(::symlink(number.c_str(), link.c_str()), 0);
            EXPECT_TRUE(reader.open(link, reporter));
        }
    }
    ::unlink(link.c_str());
    ::rmdir(folder);
}

// Each failure names the box and, for tarvo-cli, the system's own reason.
TEST(SerialLinkPosixOpen, MissingDeviceIsNotFound)
{
    RecordingReporter reporter;
    serial::SerialLink link;
    EXPECT_FALSE(link.open("/dev/tarvo-no-such-device", reporter));
    EXPECT_FALSE(link.isOpen());
    expectReported(reporter, serial::portNotFound);
    EXPECT_EQ(reporter.reasons.at(0), std::strerror(ENOENT));
}

TEST(SerialLinkPosixOpen, DeviceThatIsNoTerminalFailsToGetState)
{
    RecordingReporter reporter;
    serial::SerialLink link;
    EXPECT_FALSE(link.open("/dev/null", reporter));
    EXPECT_FALSE(link.isOpen());
    expectReported(reporter, serial::portGetStateFailed);
    EXPECT_EQ(reporter.reasons.at(0), std::strerror(ENOTTY));
}

TEST(OpenablePorts, ListsTerminalsThatOpenInNaturalOrderAndLeavesThemFree)
{
    PseudoTerminal first;
    PseudoTerminal second;
    PseudoTerminal held;
    ASSERT_TRUE(first.ready() && second.ready() && held.ready());

    RecordingReporter reporter;
    serial::SerialLink holder;
    ASSERT_TRUE(holder.open(held.path(), reporter));

    const std::vector<std::string> found = serial::openablePorts(
        {second.path(), "/dev/tarvo-no-such-device", held.path(), "/dev/null", first.path()});
    std::vector<std::string> expected{first.path(), second.path()};
    std::sort(expected.begin(), expected.end(),
              [](const std::string& a, const std::string& b) { return serial::naturalLess(a, b); });
    EXPECT_EQ(found, expected);

    for (const std::string& path : found) {
        serial::SerialLink link;
        EXPECT_TRUE(link.open(path, reporter)) << path;
    }
    EXPECT_TRUE(reporter.reports.empty());
}

} // namespace
} // namespace tarvo
