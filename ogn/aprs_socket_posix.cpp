/*
 * Keeps one non-blocking POSIX TCP socket behind AprsSocket's handle, with every wait bounded by
 * poll. connect resolves the host and tries each address in turn until one connects within the
 * time-out. send and receive then loop or wait on that descriptor, turning errno values into Io
 * results and readable messages. The descriptor is -1 whenever no connection is open, and close,
 * the destructor and each new connect reset it to that.
 */
#include "ogn/aprs_socket.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace tarvo::ogn {

struct AprsSocket::Handle {
    int fd = -1;
};

namespace {

std::string systemError(const char* what, int code)
{
    return std::string(what) + ": " + std::strerror(code) + " (errno " + std::to_string(code) + ")";
}

// Waits for `events` on `fd` up to `timeoutMs`: >0 ready, 0 timed out, <0 failed.
int waitFor(int fd, short events, int timeoutMs)
{
    pollfd p{fd, events, 0};
    while (true) {
        // A negative time-out is passed as zero so poll returns at once instead of waiting without
        // limit; an interrupted poll is retried with the full time-out again.
        const int n = ::poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs);
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

int connectOne(const addrinfo& address, int timeoutMs, std::string& error)
{
    const int fd = ::socket(address.ai_family, address.ai_socktype, address.ai_protocol);
    if (fd < 0) {
        error = systemError("socket", errno);
        return -1;
    }
#ifdef SO_NOSIGPIPE
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
#endif
    // Non-blocking from here on: every wait goes through poll with a time-out.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
    // An immediate success returns at once; EINPROGRESS means the handshake is under way, and its
    // outcome is learned by waiting for writability below.
    if (::connect(fd, address.ai_addr, address.ai_addrlen) == 0) return fd;
    if (errno != EINPROGRESS) {
        error = systemError("connect", errno);
        ::close(fd);
        return -1;
    }
    const int ready = waitFor(fd, POLLOUT, timeoutMs);
    // code receives SO_ERROR, the result of the connect once poll reports the socket writable;
    // errno is used only when getsockopt itself fails.
    int code = 0;
    socklen_t length = sizeof code;
    if (ready == 0) {
        // The seconds are rounded down, so a 1500 ms time-out reads as 1 s.
        error = "connect: no answer within " + std::to_string(timeoutMs / 1000) + " s";
    } else if (ready < 0) {
        error = systemError("poll", errno);
    } else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &code, &length) != 0 || code != 0) {
        error = systemError("connect", code != 0 ? code : errno);
    } else {
        return fd;
    }
    ::close(fd);
    return -1;
}

} // namespace

AprsSocket::AprsSocket() : handle_(std::make_unique<Handle>()) {}

AprsSocket::~AprsSocket()
{
    close();
}

bool AprsSocket::connect(const std::string& host, std::uint16_t port, int timeoutMs, std::string& error)
{
    close();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int status = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (status != 0) {
        error = "cannot resolve '" + host + "': " + ::gai_strerror(status);
        return false;
    }
    // Each failed address overwrites error, so on overall failure it holds the last address's
    // reason; the first success stops the loop.
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
        handle_->fd = connectOne(*a, timeoutMs, error);
        if (handle_->fd >= 0) break;
    }
    ::freeaddrinfo(found);
    return handle_->fd >= 0;
}

AprsSocket::Io AprsSocket::send(std::string_view bytes, int timeoutMs, std::string& error)
{
    if (handle_->fd < 0) return Io::Closed;
    // One deadline covers the whole send, so partial writes share the time-out rather than each
    // getting a fresh one.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
#ifdef MSG_NOSIGNAL
    constexpr int flags = MSG_NOSIGNAL; // a closed peer is an error, not a SIGPIPE
#else
    constexpr int flags = 0;
#endif
    while (!bytes.empty()) {
        const ssize_t n = ::send(handle_->fd, bytes.data(), bytes.size(), flags);
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // EAGAIN or EWOULDBLOCK means the socket buffer is full and is waited out below; anything
        // else is final, with a broken pipe or reset peer reported as Closed rather than Failed.
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            error = systemError("send", errno);
            return errno == EPIPE || errno == ECONNRESET ? Io::Closed : Io::Failed;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // A used-up deadline or a poll time-out ends the send with Timeout; bytes already written
        // stay sent.
        if (left.count() <= 0 || waitFor(handle_->fd, POLLOUT, static_cast<int>(left.count())) == 0) {
            error = "send: no room for " + std::to_string(timeoutMs / 1000) + " s";
            return Io::Timeout;
        }
    }
    return Io::Ok;
}

AprsSocket::Io AprsSocket::receive(char* buffer, std::size_t capacity, std::size_t& got, int timeoutMs,
                                   std::string& error)
{
    got = 0;
    if (handle_->fd < 0) return Io::Closed;
    // One wait for readability, then a single recv that returns whatever is available up to
    // capacity, which may be a partial line.
    const int ready = waitFor(handle_->fd, POLLIN, timeoutMs);
    if (ready == 0) return Io::Timeout;
    if (ready < 0) {
        error = systemError("poll", errno);
        return Io::Failed;
    }
    while (true) {
        const ssize_t n = ::recv(handle_->fd, buffer, capacity, 0);
        if (n > 0) {
            got = static_cast<std::size_t>(n);
            return Io::Ok;
        }
        // recv returning 0 is an orderly shutdown by the peer.
        if (n == 0) {
            error = "the server closed the connection";
            return Io::Closed;
        }
        if (errno == EINTR) continue;
        // Readable but with no data yet is reported as a time-out, the same as an expired wait.
        if (errno == EAGAIN || errno == EWOULDBLOCK) return Io::Timeout;
        error = systemError("recv", errno);
        return errno == ECONNRESET ? Io::Closed : Io::Failed;
    }
}

void AprsSocket::close()
{
    if (handle_->fd >= 0) ::close(handle_->fd);
    handle_->fd = -1;
}

bool AprsSocket::isOpen() const
{
    return handle_->fd >= 0;
}

} // namespace tarvo::ogn
