// libFuzzer target: arbitrary received bytes, cut into arbitrary ticks,
// through receive::LineAssembler::receiveTick with the real decoders, and cut into
// blocks of the same sizes through receive::LineAssembler::takeBytes.
//
// Input layout: byte 0 is a control byte. Its low four bits give n, the number
// of tick sizes that follow (each 0 to 255 bytes, used in turn, a 0 being a
// tick with nothing waiting); bit 7 switches the log file on. The remaining
// bytes are the received stream.
//
// Besides the sanitizers, every run checks the pipeline against a plain model
// of the line rules: the display lines must be exactly what display::decodeFrameLine
// gives for the lines the model completes, and with the log on, the log must
// hold exactly their records (every byte, the final LF as CR LF).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <unistd.h>
#include <vector>

#include "display/display_decoders.h"
#include "display/display_line.h"
#include "display/display_observer.h"
#include "receive/byte_source.h"
#include "receive/line_assembler.h"
#include "receive/log_file.h"

namespace {

using tarvo::display::DisplayLine;

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "receive_fuzz: %s\n", what);
    std::abort();
}

// Gives at most `budget` bytes per tick, then reports none waiting.
class TickSource final : public tarvo::receive::ByteSource {
  public:
    explicit TickSource(std::span<const std::uint8_t> data) : data_(data) {}

    void startTick(std::size_t budget) { budget_ = budget; }
    bool done() const { return pos_ == data_.size(); }

    bool readByte(std::uint8_t& byte) override
    {
        if (budget_ == 0 || pos_ == data_.size()) return false;
        --budget_;
        byte = data_[pos_++];
        return true;
    }

  private:
    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
    std::size_t budget_ = 0;
};

class CheckingSink final : public tarvo::display::DisplaySink {
  public:
    void addLine(const DisplayLine& line) override
    {
        if (line.size() > DisplayLine::capacity) fail("display line longer than 199 bytes");
        if (std::memchr(line.view().data(), '\0', line.size()) != nullptr) fail("NUL inside a display line");
        if (line.c_str()[line.size()] != '\0') fail("display line not terminated");
        lines.emplace_back(line.view());
    }

    std::vector<std::string> lines;
};

// The line rules, written plainly: what the assembler should complete.
class ModelAssembler {
  public:
    void take(std::uint8_t byte)
    {
        if (open_.empty()) {
            if (byte == '\n')
                complete("\n");
            else if (byte == '#')
                open_.push_back('#');
            return;
        }
        open_.push_back(static_cast<char>(byte));
        if (byte == '\n') {
            complete(open_);
            open_.clear();
        } else if (open_.size() == 256) {
            open_.clear(); // 256 bytes and no LF: abandoned
        }
    }

    std::size_t openLength() const { return open_.size(); }

    std::vector<std::string> shown;
    std::string log;

  private:
    void complete(const std::string& line)
    {
        log.append(line, 0, line.size() - 1);
        log += "\r\n";
        // display::decodeFrameLine may write into the line, so it gets a copy.
        std::vector<char> bytes(line.begin(), line.end());
        bytes.push_back('\0');
        const tarvo::receive::ReceivedLine received{bytes.data(), line.size()};
        if (std::optional<DisplayLine> d = tarvo::display::decodeFrameLine(received))
            shown.emplace_back(d->view());
    }

    std::string open_;
};

std::string logPath;

std::string readFile(const std::string& path)
{
    std::string content;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        char chunk[4096];
        std::size_t n = 0;
        while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
            content.append(chunk, n);
        std::fclose(file);
    }
    return content;
}

void removeLog()
{
    if (!logPath.empty()) std::remove(logPath.c_str());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/tarvo-fuzz-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) fail("cannot create the temporary log file");
    close(fd);
    logPath = name.data();
    std::atexit(removeLog);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const std::uint8_t control = data[0];
    const bool logged = (control & 0x80) != 0;
    std::size_t splitCount = control & 0x0F;
    if (splitCount > size - 1) splitCount = size - 1;
    const std::span<const std::uint8_t> splits(data + 1, splitCount);
    const std::span<const std::uint8_t> stream(data + 1 + splitCount, size - 1 - splitCount);

    bool anyProgress = false;
    for (std::uint8_t s : splits)
        anyProgress = anyProgress || s != 0;

    tarvo::receive::LineAssembler assembler(logged ? tarvo::receive::LogFile(logPath)
                                                   : tarvo::receive::LogFile());
    if (logged) assembler.log().truncate();

    TickSource source(stream);
    CheckingSink sink;
    tarvo::display::DisplayObserver shown(sink);
    assembler.addObserver(shown);
    std::size_t tick = 0;
    while (!source.done()) {
        const std::size_t budget = anyProgress ? splits[tick++ % splits.size()] : stream.size();
        source.startTick(budget);
        assembler.receiveTick(source);
    }
    // One more tick with nothing waiting changes nothing.
    source.startTick(1);
    assembler.receiveTick(source);

    ModelAssembler model;
    for (std::uint8_t byte : stream)
        model.take(byte);

    if (assembler.writePos() != model.openLength()) fail("writePos differs from the open line's length");
    if (sink.lines != model.shown) fail("display lines differ from decoding the completed lines");
    if (logged && readFile(logPath) != model.log) fail("log differs from the records of the completed lines");

    // The same stream taken in blocks of the tick sizes, as files are read.
    tarvo::receive::LineAssembler blockwise;
    CheckingSink blockSink;
    tarvo::display::DisplayObserver blockShown(blockSink);
    blockwise.addObserver(blockShown);
    tick = 0;
    for (std::size_t at = 0; at < stream.size();) {
        const std::size_t block = anyProgress ? splits[tick++ % splits.size()] : stream.size();
        const std::size_t taken = block < stream.size() - at ? block : stream.size() - at;
        blockwise.takeBytes(stream.subspan(at, taken));
        at += taken;
    }
    if (blockwise.writePos() != model.openLength())
        fail("takeBytes: writePos differs from the open line's length");
    if (blockSink.lines != model.shown)
        fail("takeBytes: display lines differ from decoding the completed lines");
    return 0;
}
