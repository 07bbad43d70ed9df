#include "journal/json_lines_output.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "os/utf8_path.h"

namespace tarvo::journal {

namespace {

constexpr std::size_t blockSize = 64 * 1024;

// The journal's stream, held open for the whole run.
class HeldStream final : public receive::RecordFile {
  public:
    HeldStream(std::FILE* out, const std::string& path) : out_(out), path_(path) {}
    bool open(int&) override
    {
        // A failure earlier does not stand in the way of this try.
        std::clearerr(out_);
        if (!path_.empty()) sizeBefore_ = receive::sizeBeforeWrite(path_);
        return true;
    }
    std::size_t write(std::string_view bytes, int& error) override
    {
        errno = 0;
        const std::size_t written = std::fwrite(bytes.data(), 1, bytes.size(), out_);
        if (written == bytes.size() && std::fflush(out_) != 0) {
            error = errno;
            return 0; // a buffered stream's failed flush: how much got out is unknown
        }
        if (written == bytes.size()) {
            if (sizeBefore_) *sizeBefore_ += written;
            return written;
        }
        error = errno;
        // A full disk took part of the record: none of it, rather than a cut line.
        if (written > 0 && sizeBefore_ && receive::cutBack(path_, *sizeBefore_)) return 0;
        sizeBefore_.reset();
        return written;
    }
    void close() override {}

  private:
    std::FILE* out_;
    const std::string& path_;
    std::optional<std::uintmax_t> sizeBefore_;
};

} // namespace

JsonLinesOutput::JsonLinesOutput(std::FILE* out, Flush flush) : out_(out), mode_(flush)
{
    pending_.reserve(mode_ == Flush::Blocks ? blockSize + 8192 : 8192);
}

JsonLinesOutput::~JsonLinesOutput()
{
    flush();
}

void JsonLinesOutput::consume(const record::Record& record)
{
    if (failed_) return;
    writer_.append(pending_, record);
    pending_ += '\n';
    lineAdded();
}

void JsonLinesOutput::writeJson(std::string_view json)
{
    if (failed_) return;
    pending_ += json;
    pending_ += '\n';
    lineAdded();
}

void JsonLinesOutput::lineAdded()
{
    ++lines_;
    if (mode_ == Flush::EveryLine) {
        HeldStream file(out_, path_);
        backlog_.append(file, pending_);
        pending_.clear();
    } else if (pending_.size() >= blockSize) {
        write();
    }
}

void JsonLinesOutput::tick(record::TimeMs)
{
    flush();
}

bool JsonLinesOutput::flush()
{
    if (mode_ == Flush::EveryLine) {
        HeldStream file(out_, path_);
        return backlog_.retry(file);
    }
    write();
    if (!failed_ && std::fflush(out_) != 0) {
        failed_ = true;
        error_ = errno;
    }
    return !failed_;
}

void JsonLinesOutput::write()
{
    if (pending_.empty() || failed_) return;
    errno = 0;
    if (std::fwrite(pending_.data(), 1, pending_.size(), out_) != pending_.size() || std::ferror(out_)) {
        failed_ = true;
        error_ = errno;
    }
    pending_.clear();
}

FilePtr openJournal(const std::string& path, std::string& error)
{
    // "a+": every write goes to the end, and the last byte can be read.
    FilePtr file(os::openFile(path, "a+b"));
    if (!file) {
        error = "cannot open journal '" + path + "': " + std::strerror(errno);
        return nullptr;
    }
    // Before any other use of the stream, as setvbuf requires.
    std::setvbuf(file.get(), nullptr, _IONBF, 0);
    // Only a file has a last line to end; a device or a pipe (/dev/stdout)
    // is written as it is.
    std::error_code notAFile;
    bool needsLineEnd = false;
    const std::filesystem::path name = os::pathFromUtf8(path, notAFile);
    if (!notAFile && std::filesystem::is_regular_file(name, notAFile) &&
        std::fseek(file.get(), -1, SEEK_END) == 0)
        needsLineEnd = std::fgetc(file.get()) != '\n';
    // Switching from reading to writing needs a positioning call between.
    std::fseek(file.get(), 0, SEEK_END);
    if (needsLineEnd && (std::fputc('\n', file.get()) == EOF || std::fflush(file.get()) != 0)) {
        error = "cannot write journal '" + path + "': " + std::strerror(errno);
        return nullptr;
    }
    return file;
}

} // namespace tarvo::journal
