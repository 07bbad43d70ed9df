#include "run/status_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "os/utf8_path.h"
#include "run/exit_status.h"
#include "run/report_error.h"

namespace tarvo::run {

namespace {
// A status is a few KiB; anything far larger is not one.
constexpr std::size_t maxStatusBytes = 1024 * 1024;
} // namespace

bool StatusFile::write(const std::string& json, std::string& error)
{
    const std::string temporary = path_ + ".new";
    std::FILE* file = os::openFile(temporary, "wb");
    if (file == nullptr) {
        error = "cannot write status file '" + temporary + "': " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(json.data(), 1, json.size(), file) == json.size() &&
                         std::fputc('\n', file) != EOF && std::fflush(file) == 0;
    const int writeError = errno;
    std::fclose(file);
    // Both are names: the temporary one has just been opened.
    std::error_code ec;
    const std::filesystem::path from = os::pathFromUtf8(temporary, ec);
    const std::filesystem::path to = os::pathFromUtf8(path_, ec);
    if (!written) {
        std::filesystem::remove(from, ec);
        error = "cannot write status file '" + temporary + "': " + std::strerror(writeError);
        return false;
    }
    std::filesystem::rename(from, to, ec);
    if (ec) {
        std::filesystem::remove(from, ec);
        error = "cannot replace status file '" + path_ + "': " + ec.message();
        return false;
    }
    return true;
}

void StatusFile::update(const std::string& json)
{
    std::string error;
    if (write(json, error)) {
        if (failing_) reportError("status file '" + path_ + "' written again");
        failing_ = false;
    } else if (!failing_) {
        failing_ = true;
        reportError(error + "; tried again every second");
    }
}

void StatusFile::remove()
{
    std::error_code ec;
    const std::filesystem::path file = os::pathFromUtf8(path_, ec);
    if (!ec) std::filesystem::remove(file, ec);
}

bool readStatusFile(const std::string& path, std::string& out, std::string& error)
{
    std::FILE* file = os::openFile(path, "rb");
    if (file == nullptr) {
        error = "cannot read status file '" + path + "': " + std::strerror(errno) +
                (errno == ENOENT ? "; is the station running, with --status-file?" : "");
        return false;
    }
    char block[8192];
    std::size_t count = 0;
    while ((count = std::fread(block, 1, sizeof block, file)) > 0 && out.size() <= maxStatusBytes)
        out.append(block, count);
    std::fclose(file);
    if (out.size() > maxStatusBytes) {
        error = "'" + path + "' is no status file: larger than 1 MiB";
        return false;
    }
    return true;
}

} // namespace tarvo::run
