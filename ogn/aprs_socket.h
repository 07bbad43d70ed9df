#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tarvo::ogn {

// One TCP connection to an APRS-IS server. Every call waits at most the
// time it is given, so the thread that owns it can notice a stop request.
// Implemented in aprs_socket_posix.cpp and aprs_socket_win32.cpp.
class AprsSocket {
  public:
    enum class Io { Ok, Timeout, Closed, Failed };

    AprsSocket();
    ~AprsSocket();
    AprsSocket(const AprsSocket&) = delete;
    AprsSocket& operator=(const AprsSocket&) = delete;

    // Resolves `host` and connects to the first address that answers within
    // `timeoutMs`. False with the system's reason in `error`.
    bool connect(const std::string& host, std::uint16_t port, int timeoutMs, std::string& error);
    // Sends every byte, waiting up to `timeoutMs` in all for room.
    Io send(std::string_view bytes, int timeoutMs, std::string& error);
    // Waits up to `timeoutMs` for bytes; `got` says how many arrived.
    Io receive(char* buffer, std::size_t capacity, std::size_t& got, int timeoutMs, std::string& error);
    void close();
    bool isOpen() const;

  private:
    struct Handle;
    std::unique_ptr<Handle> handle_;
};

} // namespace tarvo::ogn
