#include "run/status_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "run/exit_status.h"
#include "run/report_error.h"

namespace tarvo::run {

bool StatusFile::write(const std::string& json, std::string& error)
{
    const std::string temporary = path_ + ".new";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        error = "cannot write status file '" + temporary + "': " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(json.data(), 1, json.size(), file) == json.size() &&
                         std::fputc('\n', file) != EOF && std::fflush(file) == 0;
    const int writeError = errno;
    std::fclose(file);
    std::error_code ec;
    if (!written) {
        std::filesystem::remove(temporary, ec);
        error = "cannot write status file '" + temporary + "': " + std::strerror(writeError);
        return false;
    }
    std::filesystem::rename(temporary, path_, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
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
    std::filesystem::remove(path_, ec);
}

} // namespace tarvo::run
