#include "sim/simulate_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "serial/raw_line_posix.h"

namespace tarvo::sim {
namespace {

std::string describe(const char* doing, const std::string& what, int error)
{
    return std::string("cannot ") + doing + " " + what + ": " + std::strerror(error);
}

// The receiver's end of the line: the link's own settings.
void makeRaw(int fd)
{
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0) return;
    serial::applyRawLineSettings(settings);
    ::tcsetattr(fd, TCSANOW, &settings);
}

class PosixPort final : public sim::ReceiverPort {
  public:
    // `farEnd`: our own descriptor of a pseudo-terminal's other end, or -1.
    PosixPort(int fd, int farEnd, std::string name) : fd_(fd), farEnd_(farEnd), name_(std::move(name)) {}
    ~PosixPort() override
    {
        ::close(fd_);
        if (farEnd_ >= 0) ::close(farEnd_);
    }
    PosixPort(const PosixPort&) = delete;
    PosixPort& operator=(const PosixPort&) = delete;

    void wait(std::chrono::milliseconds timeout, bool wantWrite) override
    {
        pollfd p{fd_, static_cast<short>((endOfInput_ ? 0 : POLLIN) | (wantWrite ? POLLOUT : 0)), 0};
        ::poll(&p, 1, static_cast<int>(timeout.count()));
        if (p.revents & (POLLHUP | POLLERR) && !(p.revents & (POLLIN | POLLOUT))) {
            // Nothing to do but wait: a hung-up device would wake us at once.
            std::this_thread::sleep_for(timeout);
        }
    }

    std::size_t read(std::span<std::uint8_t> buffer) override
    {
        if (endOfInput_ || failed_) return 0;
        const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
        if (n > 0) return static_cast<std::size_t>(n);
        if (n == 0) {
            endOfInput_ = true; // a file or a closed pipe: nothing more will come
        } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            fail("read from", errno);
        }
        return 0;
    }

    std::size_t write(std::string_view bytes) override
    {
        if (failed_) return 0;
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) fail("write to", errno);
        return 0;
    }

    void finish(std::chrono::milliseconds patience) override
    {
        if (::isatty(fd_)) ::tcdrain(fd_);
        if (farEnd_ < 0) return;
        // A pseudo-terminal loses what its reader has not taken when this
        // end closes: wait until the queue on the other end has been empty
        // for a moment (bytes may still be on their way into it), or until
        // the reader stops taking them.
        using Clock = std::chrono::steady_clock;
        constexpr auto step = std::chrono::milliseconds(10);
        constexpr auto settled = std::chrono::milliseconds(150);
        auto lastProgress = Clock::now();
        auto emptySince = Clock::now();
        int previous = -1;
        for (;;) {
            int waiting = 0;
            if (::ioctl(farEnd_, FIONREAD, &waiting) != 0) return;
            const auto now = Clock::now();
            if (waiting > 0) emptySince = now;
            if (waiting != previous) lastProgress = now;
            previous = waiting;
            if (waiting == 0 && now - emptySince >= settled) return;
            if (now - lastProgress >= patience) return;
            std::this_thread::sleep_for(step);
        }
    }

    bool failed() const override { return failed_; }
    std::string error() const override { return error_; }

  private:
    void fail(const char* doing, int error)
    {
        failed_ = true;
        error_ = describe(doing, name_, error);
    }

    int fd_;
    int farEnd_;
    std::string name_;
    bool endOfInput_ = false;
    bool failed_ = false;
    std::string error_;
};

} // namespace

OpenedPort openPseudoTerminal()
{
    std::signal(SIGPIPE, SIG_IGN);
    OpenedPort opened;
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) {
        opened.error = describe("create", "a pseudo-terminal", errno);
        return opened;
    }
    const char* name = nullptr;
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || (name = ::ptsname(master)) == nullptr) {
        opened.error = describe("set up", "a pseudo-terminal", errno);
        ::close(master);
        return opened;
    }
    opened.path = name;
    // Holding the other end open ourselves keeps the pseudo-terminal alive
    // while no program has it open (without a holder, reads here fail), and
    // lets us see how much its reader has yet to take.
    const int farEnd = ::open(opened.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (farEnd < 0) {
        opened.error = describe("open", opened.path, errno);
        ::close(master);
        return opened;
    }
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(farEnd, F_SETFD, FD_CLOEXEC);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    makeRaw(farEnd);
    makeRaw(master);
    opened.port = std::make_unique<PosixPort>(master, farEnd, opened.path);
    return opened;
}

OpenedPort openSimulatorDevice(const std::string& path)
{
    std::signal(SIGPIPE, SIG_IGN);
    OpenedPort opened;
    opened.path = path;
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        opened.error = describe("open", path, errno);
        return opened;
    }
    if (::isatty(fd)) makeRaw(fd);
    opened.port = std::make_unique<PosixPort>(fd, -1, path);
    return opened;
}

} // namespace tarvo::sim
