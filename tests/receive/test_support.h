#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "receive/byte_source.h"
#include "receive/line_observer.h"
#include "receive/received_line.h"

namespace tarvo::test {

// Hands out its bytes, then reports nothing waiting.
class StringSource final : public receive::ByteSource {
  public:
    explicit StringSource(std::string_view bytes = {}) : bytes_(bytes) {}
    void push(std::string_view more) { bytes_ += more; }
    bool readByte(std::uint8_t& byte) override
    {
        if (pos_ >= bytes_.size()) return false;
        byte = static_cast<std::uint8_t>(bytes_[pos_++]);
        return true;
    }
    std::size_t remaining() const { return bytes_.size() - pos_; }

  private:
    std::string bytes_;
    std::size_t pos_ = 0;
};

// Keeps a copy of every line it sees, its line end with it.
class RecordingObserver final : public receive::LineObserver {
  public:
    void lineCompleted(const receive::ReceivedLine& line) override { lines.emplace_back(line.view()); }
    std::vector<std::string> lines;
};

// A receive::ReceivedLine over a private copy of `text`, NUL after it as the assembler
// guarantees.
class LineFixture {
  public:
    explicit LineFixture(std::string_view text) : storage_(text) { storage_.push_back('\0'); }
    receive::ReceivedLine line() { return {storage_.data(), storage_.size() - 1}; }

  private:
    std::string storage_;
};

// This test process's own folder in the temporary directory: made with a
// random name that no other process has (creating it fails when the name is
// taken), so two test runs at once never remove each other's files. Removed
// when the process ends.
inline const std::filesystem::path& processTempDir()
{
    struct Folder {
        Folder()
        {
            std::random_device random;
            const auto base = std::filesystem::temp_directory_path();
            for (;;) {
                char name[32];
                std::snprintf(name, sizeof name, "tarvo-test-%08x%08x", random(), random());
                path = base / name;
                if (std::filesystem::create_directory(path)) return;
            }
        }
        ~Folder()
        {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
        std::filesystem::path path;
    };
    static const Folder folder;
    return folder.path;
}

// A fresh path in this process's temporary folder, removed with the object.
class TempPath {
  public:
    explicit TempPath(const std::string& name)
    {
        static int counter = 0;
        path_ = processTempDir() / (std::to_string(counter++) + "-" + name);
        std::filesystem::remove_all(path_);
    }
    ~TempPath()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }
    std::string string() const { return path_.string(); }

  private:
    std::filesystem::path path_;
};

inline std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace tarvo::test
