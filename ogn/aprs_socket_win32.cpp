/*
 * Keeps one non-blocking Winsock TCP socket behind AprsSocket's handle, with every wait bounded by
 * select. Winsock is started once for the process on the first connect. connect then resolves the
 * host and tries each address until one answers within the time-out, and send and receive wait,
 * retry or map WSAGetLastError codes to Io results with readable messages. INVALID_SOCKET marks
 * the closed state, restored by close, the destructor and each new connect.
 */
#include "ogn/aprs_socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <chrono>
#include <mutex>

namespace tarvo::ogn {

struct AprsSocket::Handle {
    SOCKET socket = INVALID_SOCKET;
};

namespace {

std::string systemError(const char* what, int code)
{
    // FormatMessageA returns the number of characters written, or 0 when the code has no text;
    // system messages end in line breaks and spaces, which the loop below trims.
    char text[256] = {};
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                   static_cast<DWORD>(code), 0, text, sizeof text, nullptr);
    std::string reason(text, n);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' '))
        reason.pop_back();
    return std::string(what) + ": " + reason + " (error " + std::to_string(code) + ")";
}

// Winsock is started once for the process and left running until it ends.
bool startWinsock(std::string& error)
{
    // call_once runs the startup a single time even when several threads connect together; a
    // failed status is kept and reported by every later call.
    static std::once_flag once;
    static int status = 0;
    std::call_once(once, [] {
        WSADATA data;
        status = WSAStartup(MAKEWORD(2, 2), &data);
    });
    if (status != 0) error = systemError("WSAStartup", status);
    return status == 0;
}

timeval timeFor(int timeoutMs)
{
    // A negative time-out becomes zero so select polls instead of blocking; for example, 2500 ms
    // gives 2 s and 500000 µs.
    if (timeoutMs < 0) timeoutMs = 0;
    return timeval{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
}

// Waits until `s` is writable (or has failed, for a connect) or readable:
// >0 ready, 0 timed out, <0 failed.
int waitFor(SOCKET s, bool write, int timeoutMs)
{
    fd_set ready;
    fd_set failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(s, &ready);
    // The failed set matters for connect, because Winsock reports a failed non-blocking connect
    // there rather than in the write set; select's first argument is ignored by Winsock.
    FD_SET(s, &failed);
    timeval wait = timeFor(timeoutMs);
    return select(0, write ? nullptr : &ready, write ? &ready : nullptr, &failed, &wait);
}

SOCKET connectOne(const addrinfo& address, int timeoutMs, std::string& error)
{
    SOCKET s = socket(address.ai_family, address.ai_socktype, address.ai_protocol);
    if (s == INVALID_SOCKET) {
        error = systemError("socket", WSAGetLastError());
        return INVALID_SOCKET;
    }
    // Non-blocking from here on: every wait goes through select with a time-out.
    u_long on = 1;
    // With FIONBIO set, connect returns WSAEWOULDBLOCK while the handshake is in progress, and its
    // outcome is learned by waiting below.
    ioctlsocket(s, FIONBIO, &on);
    if (::connect(s, address.ai_addr, static_cast<int>(address.ai_addrlen)) == 0) return s;
    const int code = WSAGetLastError();
    if (code != WSAEWOULDBLOCK) {
        error = systemError("connect", code);
        closesocket(s);
        return INVALID_SOCKET;
    }
    const int ready = waitFor(s, true, timeoutMs);
    // failure receives SO_ERROR, which is nonzero when select woke because the connect failed
    // rather than completed.
    int failure = 0;
    int length = sizeof failure;
    if (ready == 0) {
        error = "connect: no answer within " + std::to_string(timeoutMs / 1000) + " s";
    } else if (ready == SOCKET_ERROR) {
        error = systemError("select", WSAGetLastError());
    } else if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&failure), &length) != 0 ||
               failure != 0) {
        error = systemError("connect", failure != 0 ? failure : WSAGetLastError());
    } else {
        return s;
    }
    closesocket(s);
    return INVALID_SOCKET;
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
    // Winsock must be running before getaddrinfo and socket can be used.
    if (!startWinsock(error)) return false;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int status = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (status != 0) {
        error = "cannot resolve '" + host + "': " + systemError("getaddrinfo", status);
        return false;
    }
    // Each failed address overwrites error, leaving the last one's reason if none connects.
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
        handle_->socket = connectOne(*a, timeoutMs, error);
        if (handle_->socket != INVALID_SOCKET) break;
    }
    freeaddrinfo(found);
    return handle_->socket != INVALID_SOCKET;
}

AprsSocket::Io AprsSocket::send(std::string_view bytes, int timeoutMs, std::string& error)
{
    if (handle_->socket == INVALID_SOCKET) return Io::Closed;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!bytes.empty()) {
        // send and recv take an int length, so large buffers are passed in chunks of at most 65536
        // bytes.
        const int chunk = static_cast<int>(bytes.size() > 65536 ? 65536 : bytes.size());
        const int n = ::send(handle_->socket, bytes.data(), chunk, 0);
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        const int code = WSAGetLastError();
        // WSAEWOULDBLOCK means the send buffer is full; any other code ends the send, with a reset
        // or aborted connection reported as Closed.
        if (code != WSAEWOULDBLOCK) {
            error = systemError("send", code);
            return code == WSAECONNRESET || code == WSAECONNABORTED ? Io::Closed : Io::Failed;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The time left to the one deadline bounds each wait, so all waits together share
        // timeoutMs.
        if (left.count() <= 0 || waitFor(handle_->socket, true, static_cast<int>(left.count())) == 0) {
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
    if (handle_->socket == INVALID_SOCKET) return Io::Closed;
    // Only one recv follows the wait, so got may be any count from 1 up to the chunk size.
    const int ready = waitFor(handle_->socket, false, timeoutMs);
    if (ready == 0) return Io::Timeout;
    if (ready == SOCKET_ERROR) {
        error = systemError("select", WSAGetLastError());
        return Io::Failed;
    }
    const int chunk = static_cast<int>(capacity > 65536 ? 65536 : capacity);
    const int n = recv(handle_->socket, buffer, chunk, 0);
    if (n > 0) {
        got = static_cast<std::size_t>(n);
        return Io::Ok;
    }
    // 0 bytes means the server shut the connection down in order.
    if (n == 0) {
        error = "the server closed the connection";
        return Io::Closed;
    }
    const int code = WSAGetLastError();
    // Readable but with nothing to read yet is reported as a time-out.
    if (code == WSAEWOULDBLOCK) return Io::Timeout;
    error = systemError("recv", code);
    return code == WSAECONNRESET || code == WSAECONNABORTED ? Io::Closed : Io::Failed;
}

void AprsSocket::close()
{
    if (handle_->socket != INVALID_SOCKET) closesocket(handle_->socket);
    handle_->socket = INVALID_SOCKET;
}

bool AprsSocket::isOpen() const
{
    return handle_->socket != INVALID_SOCKET;
}

} // namespace tarvo::ogn
