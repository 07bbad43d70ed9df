#include "receive/log_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <optional>

#include "os/executable_path.h"
#include "os/utf8_path.h"

namespace tarvo::receive {

namespace {

// Binary mode: CR LF is written explicitly, and no byte is translated. Both
// the C library on POSIX and the Windows C runtime's _wfopen share the file
// for reading and writing while it is open.
std::FILE* openLog(const std::string& path, const char* mode)
{
    return os::openFile(path, mode);
}

// The log opened for one round of appends. Unbuffered, so that a write that
// fails says exactly how much of the record reached the file.
class AppendedLog final : public RecordFile {
  public:
    explicit AppendedLog(const std::string& path) : path_(path) {}
    ~AppendedLog() override { close(); }

    bool open(int& error) override
    {
        sizeBefore_ = sizeBeforeWrite(path_);
        errno = 0;
        file_ = openLog(path_, "ab");
        if (file_ == nullptr) {
            error = errno;
            return false;
        }
        std::setvbuf(file_, nullptr, _IONBF, 0);
        return true;
    }

    std::size_t write(std::string_view bytes, int& error) override
    {
        errno = 0;
        const std::size_t written = std::fwrite(bytes.data(), 1, bytes.size(), file_);
        if (written == bytes.size()) {
            if (sizeBefore_) *sizeBefore_ += written;
            return written;
        }
        error = errno;
        // A full disk took part of the record: none of it, rather than a cut line.
        if (written > 0 && sizeBefore_ && cutBack(path_, *sizeBefore_)) return 0;
        sizeBefore_.reset();
        return written;
    }

    void close() override
    {
        if (file_ != nullptr) std::fclose(file_);
        file_ = nullptr;
    }

  private:
    const std::string& path_;
    std::FILE* file_ = nullptr;
    std::optional<std::uintmax_t> sizeBefore_; // where the next record starts
};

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

void LogFile::truncate()
{
    if (path_.empty()) return;
    backlog_.clear();
    if (std::FILE* file = openLog(path_, "wb")) std::fclose(file);
}

bool LogFile::retryKept()
{
    if (path_.empty()) return true;
    AppendedLog file(path_);
    return backlog_.retry(file);
}

void LogFile::appendLine(const ReceivedLine& line)
{
    if (path_.empty() || line.length == 0) return;

    // The whole line, NULs included, its final LF as CR LF, in one write.
    std::array<char, 258> record;
    const std::size_t body = std::min(line.length - 1, record.size() - 2);
    std::copy_n(line.bytes, body, record.data());
    record[body] = '\r';
    record[body + 1] = '\n';

    AppendedLog file(path_);
    backlog_.append(file, std::string_view(record.data(), body + 2));
}

} // namespace tarvo::receive
