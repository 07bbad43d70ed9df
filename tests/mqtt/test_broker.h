#pragma once

// A Mosquitto broker of the test's own: its own configuration, persistence
// folder and free port on 127.0.0.1, started and stopped by process id.
// POSIX only, like the part it tests.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace tarvo::mqtt::test {

// Waits for `condition`, checking every 10 ms, up to `seconds`.
inline bool awaitCondition(const std::function<bool()>& condition, int seconds = 30)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A port nobody listens on now: bound to 0 by the system's choice, closed.
inline std::uint16_t freePort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(s);
    return ntohs(address.sin_port);
}

inline bool listening(std::uint16_t port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(s);
    return ok;
}

class TestBroker {
  public:
    explicit TestBroker(const std::string& name)
        : folder_(std::filesystem::temp_directory_path() /
                  ("tarvo-broker-" + name + "-" + std::to_string(::getpid()))),
          port_(freePort())
    {
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        // Started by root, the broker would become the user "mosquitto",
        // who may not write in this folder: it stays who we are.
        const passwd* user = ::getpwuid(::getuid());
        std::ofstream(folder_ / "mosquitto.conf")
            << "user " << (user != nullptr ? user->pw_name : "root") << "\n"
            << "listener " << port_ << " 127.0.0.1\n"
            << "allow_anonymous true\n"
            << "persistence true\n"
            << "persistence_location " << folder_.string() << "/\n"
            << "log_dest file " << (folder_ / "broker.log").string() << "\n";
    }
    ~TestBroker()
    {
        stop();
        std::filesystem::remove_all(folder_);
    }
    TestBroker(const TestBroker&) = delete;
    TestBroker& operator=(const TestBroker&) = delete;

    void start()
    {
        const std::string config = (folder_ / "mosquitto.conf").string();
        const char* argv[] = {TARVO_MOSQUITTO_BROKER, "-c", config.c_str(), nullptr};
        if (posix_spawn(&pid_, TARVO_MOSQUITTO_BROKER, nullptr, nullptr, const_cast<char* const*>(argv),
                        environ) != 0)
            throw std::runtime_error("cannot start " TARVO_MOSQUITTO_BROKER);
        if (!awaitCondition([this] { return listening(port_); }))
            throw std::runtime_error("the broker does not listen on its port");
    }
    // SIGTERM: the broker saves its sessions and ends.
    void stop()
    {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    std::uint16_t port() const { return port_; }

  private:
    std::filesystem::path folder_;
    std::uint16_t port_;
    pid_t pid_ = -1;
};

// Just enough of an MQTT 3.1.1 broker to drop a connection at a moment
// Mosquitto cannot be made to: on the first connection it takes the
// status and `window` records (the publisher's window), acknowledges them
// all in one write and closes at once. The publisher, reading one acknowledgement per network
// round, goes on handing records over into the closed socket, and its
// writes fail while libmosquitto keeps the messages. Every later
// connection has each PUBLISH acknowledged. The payloads of the records
// received (the same one again when it is re-sent) are kept.
class CuttingBroker {
  public:
    explicit CuttingBroker(std::size_t window) : window_(window)
    {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listen_, 4) != 0 ||
            ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~CuttingBroker()
    {
        stop_ = true;
        thread_.join();
        ::close(listen_);
    }
    CuttingBroker(const CuttingBroker&) = delete;
    CuttingBroker& operator=(const CuttingBroker&) = delete;

    std::uint16_t port() const { return port_; }
    int connections() const { return connections_; }
    std::vector<std::string> records()
    {
        std::lock_guard lock(mutex_);
        return records_;
    }

  private:
    // Waits for `fd` to be readable; false once stopped.
    bool readable(int fd)
    {
        pollfd p{fd, POLLIN, 0};
        while (!stop_)
            if (::poll(&p, 1, 50) > 0) return true;
        return false;
    }
    bool readExact(int fd, unsigned char* out, std::size_t n)
    {
        while (n > 0) {
            if (!readable(fd)) return false;
            const ssize_t got = ::read(fd, out, n);
            if (got <= 0) return false;
            out += got;
            n -= static_cast<std::size_t>(got);
        }
        return true;
    }
    // One packet: its first byte and what follows the remaining length.
    bool readPacket(int fd, unsigned char& first, std::vector<unsigned char>& body)
    {
        if (!readExact(fd, &first, 1)) return false;
        std::size_t length = 0;
        for (int shift = 0; shift <= 21; shift += 7) {
            unsigned char byte = 0;
            if (!readExact(fd, &byte, 1)) return false;
            length |= static_cast<std::size_t>(byte & 0x7F) << shift;
            if ((byte & 0x80) == 0) break;
        }
        body.resize(length);
        return length == 0 || readExact(fd, body.data(), length);
    }
    static void send(int fd, const std::string& bytes)
    {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) return;
            done += static_cast<std::size_t>(n);
        }
    }
    // A QoS 1 PUBLISH: its acknowledgement; a record's payload is kept.
    // Whether it was a record is said in `record`.
    std::string acknowledge(const std::vector<unsigned char>& body, bool& record)
    {
        record = false;
        if (body.size() < 4) return {};
        const std::size_t topicLength = (std::size_t{body[0]} << 8) | body[1];
        if (body.size() < 2 + topicLength + 2) return {};
        const std::string topic(body.begin() + 2, body.begin() + 2 + static_cast<long>(topicLength));
        const std::size_t mid = 2 + topicLength;
        record = topic.ends_with("/records");
        if (record) {
            std::lock_guard lock(mutex_);
            records_.emplace_back(body.begin() + static_cast<long>(mid) + 2, body.end());
        }
        return std::string{'\x40', '\x02', static_cast<char>(body[mid]), static_cast<char>(body[mid + 1])};
    }
    int accept()
    {
        if (!readable(listen_)) return -1;
        const int fd = ::accept(listen_, nullptr, nullptr);
        if (fd >= 0) ++connections_;
        return fd;
    }
    void run()
    {
        unsigned char first = 0;
        std::vector<unsigned char> body;
        const std::string connack{'\x20', '\x02', '\x00', '\x00'};
        for (bool cut = true;; cut = false) {
            const int fd = accept();
            if (fd < 0) return;
            std::string acks;
            std::size_t records = 0;
            while (readPacket(fd, first, body)) {
                const int type = first >> 4;
                if (type == 1) send(fd, connack);
                if (type == 12) send(fd, std::string{'\xD0', '\x00'});
                if (type != 3) continue;
                bool record = false;
                acks += acknowledge(body, record);
                if (!cut) {
                    send(fd, acks);
                    acks.clear();
                } else if (record && ++records == window_) {
                    send(fd, acks);
                    break;
                }
            }
            ::close(fd);
        }
    }

    const std::size_t window_;
    int listen_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::mutex mutex_;
    std::vector<std::string> records_;
    std::thread thread_;
};

} // namespace tarvo::mqtt::test
