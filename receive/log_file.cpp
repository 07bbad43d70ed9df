#include "receive/log_file.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "os/executable_path.h"

namespace tarvo {

namespace {

// Binary mode: CR LF is written explicitly, and no byte is translated. Both
// the C library on POSIX and the Windows C runtime's fopen share the file for
// reading and writing while it is open.
std::FILE* openLog(const std::string& path, const char* mode)
{
    return std::fopen(path.c_str(), mode);
}

} // namespace

std::string LogFile::logPathFromExecutable(std::string_view executablePath)
{
    const std::size_t dot = executablePath.rfind('.');
    if (dot == std::string_view::npos) return std::string(executablePath) + ".log";
    return std::string(executablePath.substr(0, dot + 1)) + "log";
}

void LogFile::pathFor(void* moduleInstance)
{
    // Without the executable's path, the log goes to the current directory
    // rather than nowhere.
    const std::optional<std::string> executable = os::executablePath(moduleInstance);
    path_ = executable ? logPathFromExecutable(*executable) : std::string("tarvo.log");
}

void LogFile::truncate() const
{
    if (path_.empty()) return;
    if (std::FILE* file = openLog(path_, "wb")) std::fclose(file);
}

void LogFile::appendLine(const ReceivedLine& line) const
{
    if (path_.empty() || line.length == 0) return;

    // The whole line, NULs included, its final LF as CR LF, in one write.
    std::array<char, 258> record;
    const std::size_t body = std::min(line.length - 1, record.size() - 2);
    std::copy_n(line.bytes, body, record.data());
    record[body] = '\r';
    record[body + 1] = '\n';

    if (std::FILE* file = openLog(path_, "ab")) {
        std::fwrite(record.data(), 1, body + 2, file);
        std::fclose(file);
    }
}

} // namespace tarvo
