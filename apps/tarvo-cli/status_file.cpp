#include "tarvo-cli/status_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "os/utf8_path.h"
#include "tarvo-cli/commands.h"

namespace tarvo::cli {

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

} // namespace tarvo::cli
