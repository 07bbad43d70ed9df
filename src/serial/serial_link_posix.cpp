// The serial link on Linux and macOS, for tarvo-cli: termios in raw mode.

#include "serial/serial_link.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <glob.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#if defined(__linux__)
#include <sys/sysmacros.h>
#endif
#include <termios.h>
#include <unistd.h>

#include "serial/natural_order.h"
#include "serial/port_probe_posix.h"
#include "serial/raw_line_posix.h"

namespace tarvo::serial {

namespace {

constexpr std::intptr_t noPort = -1;

int fdOf(std::intptr_t handle)
{
    return static_cast<int>(handle);
}

// errno of a failed open or lock, as one of the boxes the Windows link shows.
OpenFailure openFailureForErrno(int error)
{
    switch (error) {
    case ENOENT:
        return portNotFound;
    case EACCES:
    case EBUSY:
    case EWOULDBLOCK: // the lock is held by another open
        return portAccessDenied;
    default:
        return portOpenError;
    }
}

// Opens `path` for exclusive use, or returns -1 with errno set. Root passes
// TIOCEXCL, so the advisory lock is what keeps a second opener out then; the
// lock also refuses a second open from this same process.
int openExclusive(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// A pseudo-terminal's exclusive-use mark belongs to the device, which lives
// as long as its other end (the simulator, socat) is open: a reader killed
// before it could clear the mark would keep every later non-root opener out.
// On a pseudo-terminal the lock alone keeps a second reader out.
bool isPseudoTerminal(int fd)
{
#if defined(__linux__)
    struct stat device {};
    if (::fstat(fd, &device) != 0 || !S_ISCHR(device.st_mode)) return false;
    constexpr unsigned firstPtyMajor = 136, ptyMajors = 8; // Unix98 pty devices
    return ::major(device.st_rdev) - firstPtyMajor < ptyMajors;
#else
    static_cast<void>(fd);
    return false;
#endif
}

// A pseudo-terminal that has hung up never comes back: its number goes to
// the next terminal opened on the machine (a login, another program's
// pseudo-terminal), which a reader trying the name again would take for its
// receiver, lock, and send the enable command to. What the name was: a
// device node itself names that number, whoever holds it later; a symbolic
// link (socat's link=, a fixed name for the simulator) names a new
// pseudo-terminal once it has been made anew.
std::string nameOf(const std::string& path)
{
    struct stat name {};
    if (::lstat(path.c_str(), &name) != 0) return {};
    if (!S_ISLNK(name.st_mode)) return path;
#if defined(__APPLE__)
    const timespec made = name.st_ctimespec;
#else
    const timespec made = name.st_ctim;
#endif
    return path + " link " + std::to_string(name.st_ino) + " " + std::to_string(made.tv_sec) + "." +
           std::to_string(made.tv_nsec);
}

bool hungUp(int fd)
{
    pollfd state{fd, POLLIN, 0};
    return ::poll(&state, 1, 0) == 1 && (state.revents & POLLHUP) != 0;
}

} // namespace

SerialLink::~SerialLink()
{
    if (isOpen()) close();
}

bool SerialLink::open(const std::string& portName, OpenFailureReporter& reporter)
{
    if (isOpen()) close(); // never leak a descriptor, whatever the caller does
    const std::string name = nameOf(portName);
    if (!goneName_.empty() && name == goneName_) {
        reporter.report(portNotFound,
                        "the pseudo-terminal has closed; its number may now be another terminal's");
        return false;
    }
    const int fd = openExclusive(portName);
    if (fd < 0) {
        const int error = errno;
        reporter.reportErrno(openFailureForErrno(error), OpenStep::Open, error);
        return false;
    }
    // Keeps other non-root openers out for as long as the port is ours; the
    // kernel forgets the mark when the last descriptor of a serial port closes.
    if (!isPseudoTerminal(fd)) ::ioctl(fd, TIOCEXCL);

    termios settings{};
    if (::tcgetattr(fd, &settings) != 0) {
        const int error = errno;
        ::close(fd);
        reporter.reportErrno(portGetStateFailed, OpenStep::GetSettings, error);
        return false;
    }
    applyRawLineSettings(settings);
    if (::tcsetattr(fd, TCSANOW, &settings) != 0) {
        const int error = errno;
        ::close(fd);
        reporter.reportErrno(portSetStateFailed, OpenStep::SetSettings, error);
        return false;
    }
    // A pseudo-terminal has no modem lines and refuses this; nothing to do then.
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd, TIOCMBIS, &lines);

    handle_ = fd;
    name_ = name;
    goneName_.clear();
    return true;
}

bool SerialLink::isOpen() const
{
    return handle_ != noPort;
}

void SerialLink::close()
{
    if (!isOpen()) return;
    const int fd = fdOf(handle_);
    if (isPseudoTerminal(fd) && hungUp(fd)) goneName_ = name_;
    ::ioctl(fd, TIOCNXCL);
    ::close(fd);
    handle_ = noPort;
}

void SerialLink::sendEnableCommand()
{
    if (!isOpen()) return;
    // Non-blocking, so a short write is possible; 8 bytes fit any output
    // queue, and as on Windows the result is not examined further.
    const ssize_t written = ::write(fdOf(handle_), enableCommand.data(), enableCommand.size());
    static_cast<void>(written);
}

bool SerialLink::writeCommand(std::string_view line)
{
    if (!isOpen()) return false;
    std::size_t done = 0;
    // The output queue is non-blocking: wait for room, a second at most.
    for (int waits = 0; done < line.size() && waits < 10;) {
        const ssize_t count = ::write(fdOf(handle_), line.data() + done, line.size() - done);
        if (count > 0) {
            done += static_cast<std::size_t>(count);
        } else if (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            return false;
        } else {
            pollfd room{fdOf(handle_), POLLOUT, 0};
            ::poll(&room, 1, 100);
            ++waits;
        }
    }
    return done == line.size();
}

bool SerialLink::readByte(std::uint8_t& byte)
{
    return readByteOrFailure(byte) == ReadResult::Byte;
}

SerialLink::ReadResult SerialLink::readByteOrFailure(std::uint8_t& byte)
{
    if (!isOpen()) return ReadResult::Failed;
    std::uint8_t received = 0;
    for (;;) {
        const ssize_t count = ::read(fdOf(handle_), &received, 1);
        if (count == 1) {
            byte = received;
            return ReadResult::Byte;
        }
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return ReadResult::NothingWaiting;
        // 0 bytes (hung up), EIO (unplugged, far end of a pty closed) and
        // everything else: the device is gone for us.
        return ReadResult::Failed;
    }
}

std::vector<std::string> serialDeviceCandidates()
{
    std::vector<std::string> paths;
    const char* patterns[] = {
        "/dev/ttyUSB*",
        "/dev/ttyACM*",
        "/dev/ttyS*",
#if defined(__APPLE__)
        "/dev/cu.*",
#endif
    };
    for (const char* pattern : patterns) {
        glob_t found{};
        if (::glob(pattern, 0, nullptr, &found) == 0) {
            for (std::size_t i = 0; i < found.gl_pathc; ++i)
                paths.emplace_back(found.gl_pathv[i]);
        }
        ::globfree(&found);
    }
    return paths;
}

std::vector<std::string> openablePorts(const std::vector<std::string>& candidates)
{
    std::vector<std::string> ports;
    for (const std::string& path : candidates) {
        const int fd = openExclusive(path);
        if (fd < 0) continue;
        const bool terminal = ::isatty(fd) == 1;
        ::close(fd);
        if (terminal) ports.push_back(path);
    }
    std::sort(ports.begin(), ports.end(),
              [](const std::string& a, const std::string& b) { return naturalLess(a, b); });
    return ports;
}

std::vector<std::string> probePorts()
{
    return openablePorts(serialDeviceCandidates());
}

} // namespace tarvo::serial
