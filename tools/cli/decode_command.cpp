#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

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
};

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

    const OutputMode mode = options.bytes ? OutputMode::Bytes : OutputMode::Text;
    prepareStandardOutput(mode);
    StreamSink sink(stdout, mode);
    LineAssembler assembler(log);
    FileByteSource file(input);
    LogReplaySource replay(file);
    ByteSource& source = options.raw ? static_cast<ByteSource&>(file) : replay;
    assembler.receiveTick(source, sink);

    const std::string shownName = fromStdin ? std::string("standard input") : options.input;
    if (file.failed()) {
        reportFileError("read", shownName, file.error());
        return exitUsage;
    }
    if (std::fflush(stdout) != 0 || sink.failed()) {
        std::cerr << "tarvo-cli: cannot write to standard output: " << std::strerror(errno) << '\n';
        return exitFailure;
    }
    return exitOk;
}

} // namespace

void addDecodeCommand(CLI::App& app, int& exitCode)
{
    auto options = std::make_shared<DecodeOptions>();
    CLI::App* decode = app.add_subcommand(
        "decode", "Decode a log written by Tarvo, or a capture of a receiver's bytes, into display lines");
    decode->add_option("INPUT", options->input, "The file to decode, or - for standard input")
        ->required()
        ->type_name("FILE");
    decode->add_flag("--raw", options->raw,
                     "INPUT is a capture of the receiver's bytes, fed unchanged (default: a Tarvo log, whose "
                     "CR LF line ends are undone)");
    decode->add_flag("--bytes", options->bytes,
                     "Write the display lines' bytes unchanged (Windows-1252), each followed by LF");
    decode->add_option("--log", options->logPath, "Also write the log records to FILE, emptied first")
        ->type_name("FILE");
    decode->callback([options, &exitCode] { exitCode = runDecode(*options); });
}

} // namespace tarvo::cli
