#pragma once

// The stand-in weather services (standin_server.py) as a test starts and
// stops them: by process id, in a folder of the test's own. POSIX only, like
// the HTTP client it serves.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace tarvo::weather::test {

// Waits for `condition`, checking every 10 ms, up to `seconds`.
inline bool awaitCondition(const std::function<bool()>& condition, int seconds = 60)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class StandIn {
  public:
    StandIn(const std::string& name, bool tls)
        : folder_(std::filesystem::temp_directory_path() /
                  ("tarvo-weather-" + name + "-" + std::to_string(::getpid())))
    {
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        const std::string script = TARVO_SOURCE_DIR "/tests/weather/standin_server.py";
        const std::string folder = folder_.string();
        std::vector<const char*> argv{TARVO_PYTHON, script.c_str(), folder.c_str()};
        if (tls) argv.push_back("--tls");
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, TARVO_PYTHON, nullptr, nullptr, const_cast<char* const*>(argv.data()),
                        environ) != 0)
            throw std::runtime_error("cannot start the stand-in server");
        if (!awaitCondition([this] { return std::filesystem::exists(folder_ / "port"); }))
            throw std::runtime_error("the stand-in server does not listen");
        std::ifstream(folder_ / "port") >> port_;
    }
    ~StandIn()
    {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        std::filesystem::remove_all(folder_);
    }
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

    // "http://127.0.0.1:PORT/MODE/PATH" (https with TLS).
    std::string url(const std::string& mode, const std::string& path, bool tls = false) const
    {
        return std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + "/" + mode +
               path;
    }
    std::string caFile() const { return (folder_ / "ca.pem").string(); }
    // Every request the stand-in has taken, one JSON line each.
    std::vector<std::string> requests() const
    {
        std::vector<std::string> lines;
        std::ifstream in(folder_ / "requests.jsonl");
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

  private:
    std::filesystem::path folder_;
    pid_t pid_ = -1;
    int port_ = 0;
};

} // namespace tarvo::weather::test
