#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "journal/journal_line.h"
#include "journal/json_lines_output.h"
#include "live/clock.h"
#include "live/pipeline.h"
#include "receive/line_assembler.h"
#include "tools/cli/commands.h"
#include "tools/cli/display_output.h"
#include "tools/cli/file_byte_source.h"

namespace tarvo::cli {

namespace {

struct DecodeOptions {
    std::string input;
    std::string logPath;
    bool raw = false;
    bool bytes = false;
    std::string format = "text"; // text | json
};

// A journal line longer than this is reported and skipped, not held.
constexpr std::size_t maxJournalLine = 1 << 20;
// How far decode looks for the first byte that is not white space.
constexpr std::size_t headLimit = 64 * 1024;

class NullSink final : public DisplaySink {
  public:
    void addLine(const DisplayLine&) override {}
    bool takesLines() const override { return false; }
};

// Lines of a file carry no time of their own.
class UntimedLines final : public LineObserver {
  public:
    explicit UntimedLines(live::Pipeline& pipeline) : pipeline_(pipeline) {}
    void lineCompleted(const ReceivedLine& line) override
    {
        pipeline_.dispatch(live::withoutLineEnd(line.view()), std::nullopt);
    }

  private:
    live::Pipeline& pipeline_;
};

// The bytes read to tell a journal from a log, then the rest of the file.
class HeadThenRest final : public ByteSource {
  public:
    HeadThenRest(const std::string& head, ByteSource& rest) : head_(head), rest_(rest) {}
    bool readByte(std::uint8_t& byte) override
    {
        if (pos_ < head_.size()) {
            byte = static_cast<std::uint8_t>(head_[pos_++]);
            return true;
        }
        return rest_.readByte(byte);
    }

  private:
    const std::string& head_;
    std::size_t pos_ = 0;
    ByteSource& rest_;
};

std::span<const std::uint8_t> asBytes(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Reads up to the first byte that is not white space (at most headLimit
// bytes), so that looksLikeJournal can decide.
std::string readHead(ByteSource& source)
{
    std::string head;
    std::uint8_t byte = 0;
    while (head.size() < headLimit && source.readByte(byte)) {
        head += static_cast<char>(byte);
        if (byte != ' ' && byte != '\t' && byte != '\r' && byte != '\n') break;
    }
    return head;
}

// Each line of a journal: the line it holds is decoded again and given with
// its time to the pipeline, and as received bytes to the assembler (the
// display lines, the log). A bad line is reported with its number and
// skipped. Returns the number of bad lines.
std::size_t replayJournal(const std::string& head, ByteSource& rest, const std::string& shownName,
                          live::Pipeline* pipeline, LineAssembler& assembler, DisplaySink& sink)
{
    HeadThenRest source(head, rest);
    std::string text;
    std::size_t number = 0;
    std::size_t bad = 0;
    bool overlong = false;
    auto reportBad = [&](std::string_view why) {
        std::cerr << "tarvo-cli: " << shownName << ':' << number << ": bad journal line: " << why << '\n';
        ++bad;
    };
    auto take = [&] {
        ++number;
        if (overlong) {
            reportBad("longer than " + std::to_string(maxJournalLine) + " bytes");
            return;
        }
        std::string_view json = text;
        if (!json.empty() && json.back() == '\r') json.remove_suffix(1);
        if (json.find_first_not_of(" \t") == std::string_view::npos) return; // blank lines are no records
        std::string error;
        const std::optional<journal::JournalEntry> entry = journal::readJournalLine(json, error);
        if (!entry) {
            reportBad(error);
            return;
        }
        const std::string& line = entry->line;
        if (line.empty() || line.front() != '#') {
            reportBad("\"line\" does not begin with '#'");
            return;
        }
        if (pipeline != nullptr) pipeline->dispatch(line, entry->time);
        assembler.takeBytes(asBytes(line), sink);
        assembler.takeByte('\n', sink);
    };
    std::uint8_t byte = 0;
    bool any = false;
    while (source.readByte(byte)) {
        any = true;
        if (byte == '\n') {
            take();
            text.clear();
            overlong = false;
            any = false;
        } else if (text.size() < maxJournalLine) {
            text += static_cast<char>(byte);
        } else {
            overlong = true;
        }
    }
    if (any) take(); // a last line without its LF
    return bad;
}

void reportFileError(const char* doing, const std::string& path, int error)
{
    std::cerr << "tarvo-cli: cannot " << doing << " '" << path << "': " << std::strerror(error) << '\n';
}

int runDecode(const DecodeOptions& options)
{
    const bool fromStdin = options.input == "-";
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> owned(nullptr, std::fclose);
    std::FILE* input = stdin;
    if (fromStdin) {
        setBinaryMode(stdin);
    } else {
        owned.reset(std::fopen(options.input.c_str(), "rb"));
        if (!owned) {
            reportFileError("open", options.input, errno);
            return exitUsage;
        }
        input = owned.get();
    }

    LogFile log;
    if (!options.logPath.empty()) {
        // The window never reports a log it cannot write; here a log that
        // cannot even be created is an error, not a silently empty file.
        std::FILE* probe = std::fopen(options.logPath.c_str(), "wb");
        if (!probe) {
            reportFileError("create log", options.logPath, errno);
            return exitUsage;
        }
        std::fclose(probe);
        log.setPath(options.logPath);
    }

    const bool json = options.format == "json";
    const OutputMode mode = options.bytes && !json ? OutputMode::Bytes : OutputMode::Text;
    prepareStandardOutput(mode);
    std::unique_ptr<StreamSink> text;
    NullSink noDisplay;
    if (!json) text = std::make_unique<StreamSink>(stdout, mode);
    DisplaySink& sink = text ? static_cast<DisplaySink&>(*text) : noDisplay;

    live::SystemClock clock; // not read: every line is given with its own time or none
    live::Pipeline pipeline(clock);
    std::unique_ptr<journal::JsonLinesOutput> records;
    if (json) {
        records = std::make_unique<journal::JsonLinesOutput>(stdout, journal::JsonLinesOutput::Flush::Blocks);
        pipeline.add(*records);
    }
    UntimedLines untimed(pipeline);

    LineAssembler assembler(log);
    FileByteSource file(input);
    const std::string head = readHead(file);
    const std::string shownName = fromStdin ? std::string("standard input") : options.input;
    std::size_t badJournalLines = 0;
    if (journal::looksLikeJournal(head)) {
        badJournalLines = replayJournal(head, file, shownName, json ? &pipeline : nullptr, assembler, sink);
    } else {
        if (json) assembler.setLineObserver(&untimed);
        if (options.raw) {
            // Every byte as it is, the head first.
            assembler.takeBytes(asBytes(head), sink);
            for (auto block = file.takeBlock(); !block.empty(); block = file.takeBlock())
                assembler.takeBytes(block, sink);
        } else {
            HeadThenRest whole(head, file);
            LogReplaySource replay(whole);
            assembler.receiveTick(replay, sink);
        }
    }

    if (file.failed()) {
        reportFileError("read", shownName, file.error());
        return exitUsage;
    }
    if ((records && !records->flush()) || std::fflush(stdout) != 0 || (text && text->failed())) {
        const int error = records && records->error() != 0 ? records->error() : errno;
        std::cerr << "tarvo-cli: cannot write to standard output: " << std::strerror(error) << '\n';
        return exitFailure;
    }
    if (badJournalLines > 0) {
        std::cerr << "tarvo-cli: " << shownName << ": " << badJournalLines << " bad journal line"
                  << (badJournalLines == 1 ? "" : "s") << " skipped\n";
        return exitFailure;
    }
    return exitOk;
}

} // namespace

void addDecodeCommand(CLI::App& app, int& exitCode)
{
    auto options = std::make_shared<DecodeOptions>();
    CLI::App* decode = app.add_subcommand(
        "decode",
        "Decode a log written by Tarvo, a capture of a receiver's bytes, or a journal, into display "
        "lines or JSON records");
    decode->add_option("INPUT", options->input, "The file to decode, or - for standard input")
        ->required()
        ->type_name("FILE");
    decode->add_flag("--raw", options->raw,
                     "INPUT is a capture of the receiver's bytes, fed unchanged (default: a Tarvo log, whose "
                     "CR LF line ends are undone)");
    decode->add_flag("--bytes", options->bytes,
                     "Write the display lines' bytes unchanged (Windows-1252), each followed by LF");
    decode
        ->add_option(
            "--format", options->format,
            "Display lines (text) or one JSON object per '#' line (json, see docs/json.md). A journal "
            "(first byte that is not white space '{') is recognised whatever --raw says")
        ->check(CLI::IsMember({"text", "json"}))
        ->capture_default_str();
    decode->add_option("--log", options->logPath, "Also write the log records to FILE, emptied first")
        ->type_name("FILE");
    decode->callback([options, &exitCode] { exitCode = runDecode(*options); });
}

} // namespace tarvo::cli
